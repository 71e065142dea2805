#pragma once

// A set of element ids, made once and then only read: a project's listed
// ids, which walks over its records ask of every record. Held as one sorted
// list (and, where the ids lie close together, as one word of bits for
// every 64 ids of their range beside it) rather than a hash set, whose one
// heap block per id was, on a project of a few hundred thousand elements,
// as many blocks again as the rest of the table's reading made.
//
// Ids come in any order, each once or more; the set holds each once and
// iterates them ascending. Copies may be read on any thread.

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <initializer_list>
#include <iterator>
#include <span>
#include <utility>
#include <vector>

namespace quelmar {

class SortedIdSet {
 public:
  using value_type = std::int64_t;
  using size_type = std::size_t;
  using const_iterator = std::vector<std::int64_t>::const_iterator;
  using iterator = const_iterator;

  SortedIdSet() = default;
  explicit SortedIdSet(std::vector<std::int64_t> ids) : sorted_(std::move(ids)) {
    // A table lists its ids ascending, each once: then neither pass moves one.
    if (!std::is_sorted(sorted_.begin(), sorted_.end())) std::sort(sorted_.begin(), sorted_.end());
    if (std::adjacent_find(sorted_.begin(), sorted_.end()) != sorted_.end())
      sorted_.erase(std::unique(sorted_.begin(), sorted_.end()), sorted_.end());
    sorted_.shrink_to_fit();
    mark_dense();
  }
  SortedIdSet(std::initializer_list<std::int64_t> ids)
      : SortedIdSet(std::vector<std::int64_t>(ids)) {}
  template <std::input_iterator It>
  SortedIdSet(It first, It last) : SortedIdSet(std::vector<std::int64_t>(first, last)) {}

  bool contains(std::int64_t id) const {
    if (!dense_.empty()) {
      const std::uint64_t offset =
          static_cast<std::uint64_t>(id) - static_cast<std::uint64_t>(low_);
      if (offset / 64 >= dense_.size()) return false;
      return (dense_[offset / 64] >> (offset % 64) & 1) != 0;
    }
    return std::binary_search(sorted_.begin(), sorted_.end(), id);
  }
  size_type count(std::int64_t id) const { return contains(id) ? 1 : 0; }

  size_type size() const { return sorted_.size(); }
  bool empty() const { return sorted_.empty(); }
  const_iterator begin() const { return sorted_.begin(); }
  const_iterator end() const { return sorted_.end(); }
  std::span<const std::int64_t> ids() const { return sorted_; }

  // The bits are the list's own making, so the lists alone tell.
  friend bool operator==(const SortedIdSet& a, const SortedIdSet& b) {
    return a.sorted_ == b.sorted_;
  }

 private:
  // Bits where they take no more room than the list does (a word for every
  // 64 ids of the range, at most one for each id): one load answers, where
  // a search of a few hundred thousand ids misses the cache at its last
  // levels of halving.
  void mark_dense() {
    if (sorted_.empty()) return;
    low_ = sorted_.front();
    const std::uint64_t range =
        static_cast<std::uint64_t>(sorted_.back()) - static_cast<std::uint64_t>(low_);
    if (range / 64 >= sorted_.size()) return;
    dense_.assign(range / 64 + 1, 0);
    for (const std::int64_t id : sorted_) {
      const std::uint64_t offset =
          static_cast<std::uint64_t>(id) - static_cast<std::uint64_t>(low_);
      dense_[offset / 64] |= std::uint64_t{1} << (offset % 64);
    }
  }

  std::vector<std::int64_t> sorted_;
  std::vector<std::uint64_t> dense_;  // empty where the ids lie too far apart
  std::int64_t low_ = 0;
};

}  // namespace quelmar
