#pragma once

// The bounding box that the building-model conversion finds with an element
// id in partition bytes (its box-shaped stand-in is a quelmar::BuildingElement
// of the building model, quelmar/ifc/ifc_model.hpp), and the
// insertion-ordered id sets those searches share. Lengths are in feet, as
// Revit stores them.

#include <cstddef>
#include <cstdint>
#include <initializer_list>
#include <unordered_set>
#include <vector>

namespace quelmar {

// Six coordinates in stored order: x0, y0, z0, x1, y1, z1. (x0, y0, z0) is
// meant as the minimum corner, but readers may find them swapped.
struct BoundingBox {
  double x0 = 0, y0 = 0, z0 = 0, x1 = 0, y1 = 0, z1 = 0;

  friend bool operator==(const BoundingBox&, const BoundingBox&) = default;
};

// A set of element ids that remembers the order ids came in. One seen-id set
// lives through a whole conversion, so that no element gets two proxies over
// all partitions and all searches.
class ElementIdSet {
 public:
  ElementIdSet() = default;
  ElementIdSet(std::initializer_list<std::int32_t> ids) {
    for (const std::int32_t id : ids) insert(id);
  }

  bool contains(std::int32_t id) const { return members_.contains(id); }
  // False when the id was already there.
  bool insert(std::int32_t id) {
    if (!members_.insert(id).second) return false;
    order_.push_back(id);
    return true;
  }
  const std::vector<std::int32_t>& in_order() const { return order_; }
  std::size_t size() const { return order_.size(); }
  bool empty() const { return order_.empty(); }

 private:
  std::vector<std::int32_t> order_;
  std::unordered_set<std::int32_t> members_;
};

}  // namespace quelmar
