#pragma once

// Lookups into an ordered map by keys that mostly ascend, as a walk over the
// elements in id order asks the catalogue's maps for each element's facts:
// the next key is most often at most a few entries on from the last, which
// steps along the tree reach without a descent from its root (on a map of a
// few hundred thousand nodes, a cache miss at nearly every level of it).
// A key below the last, or further on than a few steps, is searched for as
// usual. The answers are the map's own `find` answers, whatever the order
// of the keys asked.
//
// The map must outlive the lookup and stay unchanged while it is used; one
// lookup serves one thread.

#include <algorithm>
#include <cstddef>
#include <iterator>
#include <span>
#include <utility>

namespace quelmar {

template <class Map>
class AscendingLookup {
 public:
  using Key = typename Map::key_type;
  using Mapped = typename Map::mapped_type;

  explicit AscendingLookup(const Map& map) : map_(&map), at_(map.begin()) {}

  // The entry of `key`, or null.
  const Mapped* find(const Key& key) {
    seek(key);
    return at_ != map_->end() && !(key < at_->first) ? &at_->second : nullptr;
  }
  bool contains(const Key& key) { return find(key) != nullptr; }

 private:
  // Leaves `at_` on the first entry not below `key`: the entry of `key`
  // when the map holds it.
  void seek(const Key& key) {
    // A few steps on: the gap between the ids one walk asks in turn is
    // mostly a few records of other kinds.
    constexpr int kSteps = 8;
    const bool behind = asked_ && key < last_;
    asked_ = true;
    last_ = key;
    if (behind) {
      at_ = map_->lower_bound(key);
      return;
    }
    for (int step = 0; step < kSteps; ++step) {
      if (at_ == map_->end() || !(at_->first < key)) return;
      ++at_;
    }
    if (at_ != map_->end() && at_->first < key) at_ = map_->lower_bound(key);
  }

  const Map* map_;
  typename Map::const_iterator at_;
  // `at_` is the first entry not below the last key asked (the first entry
  // of all before any is asked).
  Key last_{};
  bool asked_ = false;
};

// The same lookups into a list of entries sorted by their keys, each key
// once: the list's own search by halving missed the cache at its last
// levels for every key of a walk over a list of a few hundred thousand.
// The answers are those of that search, whatever the order of the keys.
template <class Key, class Value>
class AscendingListLookup {
 public:
  using Entry = std::pair<Key, Value>;

  explicit AscendingListLookup(std::span<const Entry> list) : list_(list) {}

  // The value of `key`, or null.
  const Value* find(const Key& key) {
    seek(key);
    return at_ != list_.size() && !(key < list_[at_].first) ? &list_[at_].second : nullptr;
  }
  bool contains(const Key& key) { return find(key) != nullptr; }

 private:
  // As AscendingLookup::seek.
  void seek(const Key& key) {
    constexpr int kSteps = 8;
    const bool behind = asked_ && key < last_;
    asked_ = true;
    last_ = key;
    const auto first_not_below = [&](std::size_t from) {
      const auto rest = list_.subspan(from);
      return from + static_cast<std::size_t>(
                        std::ranges::lower_bound(rest, key, {}, &Entry::first) - rest.begin());
    };
    if (behind) {
      at_ = first_not_below(0);
      return;
    }
    for (int step = 0; step < kSteps; ++step) {
      if (at_ == list_.size() || !(list_[at_].first < key)) return;
      ++at_;
    }
    if (at_ != list_.size() && list_[at_].first < key) at_ = first_not_below(at_);
  }

  std::span<const Entry> list_;
  std::size_t at_ = 0;  // as AscendingLookup's `at_`
  Key last_{};
  bool asked_ = false;
};

}  // namespace quelmar
