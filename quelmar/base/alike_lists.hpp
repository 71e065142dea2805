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
// `Item::same(a, b)` and `Item::hash(a)` (a 64-bit value). An `Item` may
// tell the sameness of two whole lists too (empty ones among them),
// `Item::same_lists(a, b)`, agreeing with `same` item by item: lists of
// plain words the same bit for bit are compared at once, where the walk
// item by item was most of the sharing of a large project's mesh lists.
//
// One per thread: the lists' counts are then taken by one thread.

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <span>
#include <unordered_map>
#include <vector>

#include "quelmar/base/shared_list.hpp"

namespace quelmar {

// The most lists one cache remembers: a project whose lists seldom repeat
// does not fill the cache with them.
inline constexpr std::size_t kMostAlikeListsRemembered = std::size_t{1} << 14;

template <class T, class Item>
class AlikeLists {
 public:
  static bool same(std::span<const T> a, std::span<const T> b) {
    if constexpr (requires { Item::same_lists(a, b); })
      return Item::same_lists(a, b);
    else
      return (a.data() == b.data() && a.size() == b.size()) ||
             std::equal(a.begin(), a.end(), b.begin(), b.end(), Item::same);
  }
  static std::size_t hash(std::span<const T> list) {
    std::uint64_t h = list.size();
    for (const T& item : list) {
      h = (h ^ Item::hash(item)) * 0x9e3779b97f4a7c15ULL;
      h ^= h >> 29;
    }
    return static_cast<std::size_t>(h);
  }

  // The list as one shared with every earlier same list given here.
  SharedList<T> shared(SharedList<T> list) {
    const std::size_t key = hash(list.items());
    return shared(std::move(list), key);
  }
  // The same with the list's `hash` taken already (on the pool, say).
  SharedList<T> shared(SharedList<T> list, std::size_t key) {
    if (list.empty()) return list;
    if (const SharedList<T>* known = find(list.items(), key)) return *known;
    remember(list, key);
    return list;
  }

  // An earlier list given here with the same items as `items` (whose
  // `hash` is `key`), if any: a holder whose items are not yet a shared
  // list makes one only when none is found.
  const SharedList<T>* find(std::span<const T> items, std::size_t key) const {
    if (const auto alike = lists_.find(key); alike != lists_.end())
      for (const SharedList<T>& known : alike->second)
        if (same(known.items(), items)) return &known;
    return nullptr;
  }
  // Keeps `list` for the lists given after it, while the cache has room.
  void remember(const SharedList<T>& list, std::size_t key) {
    // Once full, the cache takes no more lists, nor the keys of any.
    if (remembered_ < kMostRemembered) {
      lists_[key].push_back(list);
      ++remembered_;
    }
  }

 private:
  static constexpr std::size_t kMostRemembered = kMostAlikeListsRemembered;
  std::unordered_map<std::size_t, std::vector<SharedList<T>>> lists_;
  std::size_t remembered_ = 0;
};

}  // namespace quelmar
