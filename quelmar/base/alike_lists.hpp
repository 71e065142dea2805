#pragma once

// The lists that holders alike share (SharedList): a list is kept once and
// every later list with the same items takes a copy of it, which allocates
// nothing. For the facts of elements that repeat one another: the copies of
// one wall along a line, the instances of one type, hold the same
// parameters and references, and held apart those lists were the largest
// part of what an element's facts keep. A shared list is copied on its
// first write (SharedList), so an edit of one holder leaves the others as
// they were.
//
// `Item` tells sameness and a hash that agrees with it, item by item:
// `Item::same(a, b)` and `Item::hash(a)` (a 64-bit value).
//
// One per thread: the lists' counts are then taken by one thread.

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <unordered_map>
#include <vector>

#include "quelmar/base/shared_list.hpp"

namespace quelmar {

template <class T, class Item>
class AlikeLists {
 public:
  static bool same(const SharedList<T>& a, const SharedList<T>& b) {
    return a.shares_with(b) || std::equal(a.begin(), a.end(), b.begin(), b.end(), Item::same);
  }
  static std::size_t hash(const SharedList<T>& list) {
    std::uint64_t h = list.size();
    for (const T& item : list) {
      h = (h ^ Item::hash(item)) * 0x9e3779b97f4a7c15ULL;
      h ^= h >> 29;
    }
    return static_cast<std::size_t>(h);
  }

  // The list as one shared with every earlier same list given here.
  SharedList<T> shared(SharedList<T> list) {
    const std::size_t key = hash(list);
    return shared(std::move(list), key);
  }
  // The same with the list's `hash` taken already (on the pool, say).
  SharedList<T> shared(SharedList<T> list, std::size_t key) {
    if (list.empty()) return list;
    if (const auto alike = lists_.find(key); alike != lists_.end())
      for (const SharedList<T>& known : alike->second)
        if (same(known, list)) return known;
    // Once full, the cache takes no more lists, nor the keys of any.
    if (remembered_ < kMostRemembered) {
      lists_[key].push_back(list);
      ++remembered_;
    }
    return list;
  }

 private:
  // A project whose lists seldom repeat does not fill the cache with them.
  static constexpr std::size_t kMostRemembered = std::size_t{1} << 14;
  std::unordered_map<std::size_t, std::vector<SharedList<T>>> lists_;
  std::size_t remembered_ = 0;
};

}  // namespace quelmar
