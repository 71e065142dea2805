#pragma once

// The box-shaped stand-in of an element that the building-model conversion
// makes from an id and a bounding box found in partition bytes, and the
// insertion-ordered id sets those searches share. Lengths are in feet, as
// Revit stores them.

#include <array>
#include <cstddef>
#include <cstdint>
#include <initializer_list>
#include <optional>
#include <string>
#include <unordered_set>
#include <vector>

namespace quelmar {

// Six coordinates in stored order: x0, y0, z0, x1, y1, z1. (x0, y0, z0) is
// meant as the minimum corner, but readers may find them swapped.
struct BoundingBox {
  double x0 = 0, y0 = 0, z0 = 0, x1 = 0, y1 = 0, z1 = 0;

  friend bool operator==(const BoundingBox&, const BoundingBox&) = default;
};

struct Extrusion {
  double width_feet = 0;
  double depth_feet = 0;
  double height_feet = 0;

  friend bool operator==(const Extrusion&, const Extrusion&) = default;
};

// The fields of a building element that a proxy sets or leaves absent. The
// building model's richer fields (property set, solid shape, profile
// override) belong to that model; a proxy never has them.
struct BuildingElement {
  std::string ifc_type;
  std::string name;
  std::string type_guid;
  std::optional<std::size_t> storey_index;
  std::optional<std::size_t> material_index;
  std::optional<std::array<double, 3>> location_feet;
  std::optional<double> rotation_radians;
  std::optional<Extrusion> extrusion;
  std::optional<std::size_t> host_element_index;
  std::optional<std::size_t> material_layer_set_index;
  std::optional<std::size_t> material_profile_set_index;
  std::optional<std::size_t> representation_map_index;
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
