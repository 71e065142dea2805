#pragma once

// A set of element ids (64-bit: ids are 8 bytes from 2024 on) that remembers the order ids came in:
// the "seen" and "wanted" sets of the partition searches. Not the element table's id set
// (`ElementIdSet`), which holds 64-bit ids in table order.

#include <cstddef>
#include <cstdint>
#include <initializer_list>
#include <unordered_set>
#include <vector>

namespace quelmar {

// A set of element ids that remembers the order ids came in. One seen-id set
// lives through a whole conversion, so that no element gets two proxies over
// all partitions and all searches.
class OrderedIdSet {
 public:
  OrderedIdSet() = default;
  OrderedIdSet(std::initializer_list<std::int64_t> ids) {
    for (const std::int64_t id : ids) insert(id);
  }

  bool contains(std::int64_t id) const { return members_.contains(id); }
  // False when the id was already there.
  bool insert(std::int64_t id) {
    if (!members_.insert(id).second) return false;
    order_.push_back(id);
    return true;
  }
  const std::vector<std::int64_t>& in_order() const { return order_; }
  std::size_t size() const { return order_.size(); }
  bool empty() const { return order_.empty(); }

 private:
  std::vector<std::int64_t> order_;
  std::unordered_set<std::int64_t> members_;
};

}  // namespace quelmar
