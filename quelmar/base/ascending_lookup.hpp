#pragma once

// Lookups into an ordered map, a list of entries sorted by key (each key
// once), or an ordered set or a sorted list of plain keys (each once;
// whether it holds a key is all it tells), by keys that mostly ascend, as a
// walk over the elements in id order asks the catalogue's tables for each
// element's facts: the next key is most often at most a few entries on from
// the last, which steps along the entries reach without a search from the
// start (on a map or a set of a few hundred thousand nodes, a cache miss at
// nearly every level of its tree; on such a list, at its last levels of
// halving). A key below the last, or further on than a few steps, is
// searched for as usual. The answers are the table's own search's answers,
// whatever the order of the keys asked.
//
// The table must outlive the lookup and stay unchanged while it is used;
// one lookup serves one thread.

#include <algorithm>
#include <iterator>
#include <ranges>
#include <type_traits>
#include <utility>

namespace quelmar {

namespace ascending_lookup_detail {
// An entry's key: the first of a pair, else the entry itself.
template <class Entry>
struct KeyOf {
  using Key = Entry;
  using Mapped = void;
  static constexpr bool kPairs = false;
  static const Key& of(const Entry& e) { return e; }
};
template <class Entry>
requires requires {
  typename Entry::first_type;
  typename Entry::second_type;
}
struct KeyOf<Entry> {
  using Key = std::remove_const_t<typename Entry::first_type>;
  using Mapped = typename Entry::second_type;
  static constexpr bool kPairs = true;
  static const Key& of(const Entry& e) { return e.first; }
};
}  // namespace ascending_lookup_detail

template <class Table>
class AscendingLookup {
  using Entry = std::ranges::range_value_t<const Table>;
  using KeyOf = ascending_lookup_detail::KeyOf<Entry>;

 public:
  using Key = typename KeyOf::Key;
  using Mapped = typename KeyOf::Mapped;

  explicit AscendingLookup(const Table& table) : table_(&table), at_(std::ranges::begin(table)) {}

  // The entry of `key`, or null.
  const Mapped* find(const Key& key) requires KeyOf::kPairs {
    return contains(key) ? &at_->second : nullptr;
  }
  bool contains(const Key& key) {
    seek(key);
    return at_ != end() && !(key < KeyOf::of(*at_));
  }

 private:
  using Iterator = std::ranges::iterator_t<const Table>;

  Iterator end() const { return std::ranges::end(*table_); }
  // The first entry not below `key`, searched for from the start.
  Iterator search(const Key& key) const {
    if constexpr (requires { table_->lower_bound(key); })
      return table_->lower_bound(key);
    else
      return std::ranges::lower_bound(*table_, key, {}, &KeyOf::of);
  }
  // Leaves `at_` on the first entry not below `key`: the entry of `key`
  // when the table holds it.
  void seek(const Key& key) {
    // A few steps on: the gap between the ids one walk asks in turn is
    // mostly a few records of other kinds.
    constexpr int kSteps = 8;
    const bool behind = asked_ && key < last_;
    asked_ = true;
    last_ = key;
    if (behind) {
      at_ = search(key);
      return;
    }
    for (int step = 0; step < kSteps; ++step) {
      if (at_ == end() || !(KeyOf::of(*at_) < key)) return;
      ++at_;
    }
    if (at_ != end() && KeyOf::of(*at_) < key) at_ = search(key);
  }

  const Table* table_;
  Iterator at_;
  // `at_` is the first entry not below the last key asked (the first entry
  // of all before any is asked).
  Key last_{};
  bool asked_ = false;
};

}  // namespace quelmar
