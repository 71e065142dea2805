#pragma once

// The edges of one face's triangulation by their two vertex numbers, and
// the set of those that lie on the face's outline. The refinement asks the
// outline set about every edge of every unsettled triangle on every pass:
// a node-based set hashed each key by a division and allocated a node per
// outline edge, for faces refined side by side on every core.

#include <algorithm>
#include <cstdint>
#include <initializer_list>
#include <vector>

#include "quelmar/base/word_map.hpp"

namespace quelmar {

// (min << 32) | max: the same key whichever way a triangle runs the edge.
inline std::uint64_t edge_key(std::uint32_t a, std::uint32_t b) {
  return a < b ? (std::uint64_t{a} << 32) | b : (std::uint64_t{b} << 32) | a;
}

class EdgeKeySet {
 public:
  EdgeKeySet() = default;
  EdgeKeySet(std::initializer_list<std::uint64_t> keys) {
    for (const std::uint64_t key : keys) insert(key);
  }
  // A key already there is left as it is (a ring of two points names its
  // one edge twice).
  void insert(std::uint64_t key) {
    if (contains(key)) return;
    keys_.insert(key, true);
    if (key > largest_) largest_ = key;
  }
  bool contains(std::uint64_t key) const {
    // Outline vertices are numbered before every vertex the refinement
    // adds, so most edges of a refined face are above every outline key.
    if (keys_.empty() || key > largest_) return false;
    return keys_.find(key) != nullptr;
  }
  bool empty() const { return keys_.empty(); }
  std::size_t size() const { return keys_.size(); }
  std::vector<std::uint64_t> sorted_keys() const {
    std::vector<std::uint64_t> keys;
    keys.reserve(keys_.size());
    keys_.for_each([&](std::uint64_t key, bool) { keys.push_back(key); });
    std::sort(keys.begin(), keys.end());
    return keys;
  }

 private:
  WordMap<bool> keys_;
  std::uint64_t largest_ = 0;
};

}  // namespace quelmar
