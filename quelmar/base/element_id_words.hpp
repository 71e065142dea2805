#pragma once

// A set of element ids in one open table of words, for the sets (the
// geometry scan's) that every record of a pass adds to or asks: a
// node-based set allocated a node for every id and walked from a bucket to
// its node at every look, two misses of the cache where this table takes
// one (on a project of 330,000 elements, most of the time of the
// selections that ask them). The order of the ids is never read.

#include <cstdint>
#include <unordered_set>

#include "quelmar/base/word_map.hpp"

namespace quelmar {

class ElementIdWords {
 public:
  // True when `id` was not in the set; it is now.
  bool insert(std::int64_t id) {
    // Ids that cannot be a word of the table are kept apart.
    if (!fits_word32_key(id)) return wide_.insert(id).second;
    return ids_.try_emplace(static_cast<std::uint32_t>(id)).second;
  }
  bool contains(std::int64_t id) const {
    if (!fits_word32_key(id)) return wide_.contains(id);
    return ids_.find(static_cast<std::uint32_t>(id)) != nullptr;
  }
  bool empty() const { return ids_.empty() && wide_.empty(); }
  std::size_t size() const { return ids_.size() + wide_.size(); }
  // Room for `ids` ids without growing.
  void reserve(std::size_t ids) { ids_.reserve(ids); }
  void clear() {
    ids_ = {};
    wide_.clear();
  }

 private:
  WordMap<bool, std::uint32_t> ids_;
  std::unordered_set<std::int64_t> wide_;
};

}  // namespace quelmar
