#pragma once

// A set of element ids (64-bit: ids are 8 bytes from 2024 on) that remembers the order ids came in:
// the "seen" and "wanted" sets of the partition searches. Not the element table's id set
// (`ElementIdSet`), which holds 64-bit ids in table order.

#include <cstddef>
#include <cstdint>
#include <initializer_list>
#include <unordered_set>
#include <vector>

#include "quelmar/base/word_map.hpp"

namespace quelmar {

// A set of element ids that remembers the order ids came in. One seen-id set
// lives through a whole conversion, so that no element gets two proxies over
// all partitions and all searches.
//
// The members are asked of every record and element a conversion meets: in
// one open-addressing table of 32-bit slots, where a hash set of a node per
// id missed the cache twice for each. Ids that do not fit (a damaged
// record's, or the all-ones word the table cannot hold) are kept apart.
class OrderedIdSet {
 public:
  OrderedIdSet() = default;
  OrderedIdSet(std::initializer_list<std::int64_t> ids) {
    for (const std::int64_t id : ids) insert(id);
  }

  bool contains(std::int64_t id) const {
    return narrow(id) ? narrow_.find(static_cast<std::uint32_t>(id)) != nullptr
                      : wide_.contains(id);
  }
  // False when the id was already there.
  bool insert(std::int64_t id) {
    const bool fresh = narrow(id) ? narrow_.try_emplace(static_cast<std::uint32_t>(id)).second
                                  : wide_.insert(id).second;
    if (!fresh) return false;
    order_.push_back(id);
    return true;
  }
  // Room for `ids` ids in all, for a caller about to insert many.
  void reserve(std::size_t ids) {
    order_.reserve(ids);
    narrow_.reserve(ids);
  }
  const std::vector<std::int64_t>& in_order() const { return order_; }
  std::size_t size() const { return order_.size(); }
  bool empty() const { return order_.empty(); }

 private:
  static bool narrow(std::int64_t id) { return id >= 0 && id < std::int64_t{UINT32_MAX}; }

  std::vector<std::int64_t> order_;
  WordMap<std::uint8_t, std::uint32_t> narrow_;
  std::unordered_set<std::int64_t> wide_;
};

}  // namespace quelmar
