#pragma once

// A table from element id to a small value that nearly every element of a
// project has (its category), made once from what a walk met and then read:
// one list of pairs sorted by id rather than a tree of a node per id, which
// on a project of some hundred thousand elements was as many heap blocks
// kept for the model's life, and a pointer chase for every look-up.
//
// Made whole from entries in any order (`first_of_each`); a few entries may
// be added one by one (`operator[]`, `try_emplace`, `insert_or_assign`),
// cheaply only at its end, as a file read back in id order adds them: one
// in the middle moves every entry after it. Iteration is in id order, as a
// std::map's. A mutable iterator may change an entry's value, never its id.

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <initializer_list>
#include <iterator>
#include <utility>
#include <vector>

#include "quelmar/base/check.hpp"

namespace quelmar {

template <class V>
class SortedIdMap {
 public:
  using key_type = std::int64_t;
  using mapped_type = V;
  using value_type = std::pair<std::int64_t, V>;
  using size_type = std::size_t;
  using iterator = typename std::vector<value_type>::iterator;
  using const_iterator = typename std::vector<value_type>::const_iterator;

  SortedIdMap() = default;
  SortedIdMap(std::initializer_list<value_type> entries)
      : SortedIdMap(first_of_each(std::vector<value_type>(entries))) {}

  // The table of `entries`, in any order; of an id listed more than once,
  // its first entry (as a std::map's `try_emplace` keeps it).
  static SortedIdMap first_of_each(std::vector<value_type> entries) {
    const auto by_id = [](const value_type& a, const value_type& b) { return a.first < b.first; };
    // A walk of one partition meets its ids ascending: then nothing moves.
    if (!std::is_sorted(entries.begin(), entries.end(), by_id))
      std::stable_sort(entries.begin(), entries.end(), by_id);
    const auto same_id = [](const value_type& a, const value_type& b) {
      return a.first == b.first;
    };
    entries.erase(std::unique(entries.begin(), entries.end(), same_id), entries.end());
    entries.shrink_to_fit();
    SortedIdMap table;
    table.entries_ = std::move(entries);
    return table;
  }

  const_iterator begin() const { return entries_.begin(); }
  const_iterator end() const { return entries_.end(); }
  iterator begin() { return entries_.begin(); }
  iterator end() { return entries_.end(); }
  size_type size() const { return entries_.size(); }
  bool empty() const { return entries_.empty(); }
  void clear() { entries_.clear(); }
  void swap(SortedIdMap& other) noexcept { entries_.swap(other.entries_); }
  // The entries in id order, each id once.
  const std::vector<value_type>& entries() const { return entries_; }

  const_iterator lower_bound(std::int64_t id) const {
    return std::partition_point(entries_.begin(), entries_.end(),
                                [id](const value_type& e) { return e.first < id; });
  }
  iterator lower_bound(std::int64_t id) {
    return std::partition_point(entries_.begin(), entries_.end(),
                                [id](const value_type& e) { return e.first < id; });
  }
  const_iterator find(std::int64_t id) const {
    const auto at = lower_bound(id);
    return at != end() && at->first == id ? at : end();
  }
  iterator find(std::int64_t id) {
    const auto at = lower_bound(id);
    return at != end() && at->first == id ? at : end();
  }
  bool contains(std::int64_t id) const { return find(id) != end(); }
  size_type count(std::int64_t id) const { return contains(id) ? 1 : 0; }
  // The value of an id the table holds: asked of one it lacks, a bug.
  const V& at(std::int64_t id) const {
    const auto found = find(id);
    QUELMAR_CHECK(found != end(), "an id the table holds");
    return found->second;
  }

  V& operator[](std::int64_t id) { return try_emplace(id, V{}).first->second; }
  std::pair<iterator, bool> try_emplace(std::int64_t id, V value) {
    if (entries_.empty() || entries_.back().first < id) {
      entries_.emplace_back(id, std::move(value));
      return {std::prev(entries_.end()), true};
    }
    const auto at = lower_bound(id);
    if (at != end() && at->first == id) return {at, false};
    return {entries_.emplace(at, id, std::move(value)), true};
  }
  // As a std::map's: the hint (its end, for ids added ascending) is not
  // needed to find the place.
  iterator try_emplace(const_iterator /*hint*/, std::int64_t id, V value) {
    return try_emplace(id, std::move(value)).first;
  }
  // The value moved in, never copied: made through `try_emplace`, it was
  // copied on every call (a class name's text, say).
  std::pair<iterator, bool> insert_or_assign(std::int64_t id, V value) {
    if (entries_.empty() || entries_.back().first < id) {
      entries_.emplace_back(id, std::move(value));
      return {std::prev(entries_.end()), true};
    }
    const auto at = lower_bound(id);
    if (at != end() && at->first == id) {
      at->second = std::move(value);
      return {at, false};
    }
    return {entries_.emplace(at, id, std::move(value)), true};
  }
  iterator insert_or_assign(const_iterator /*hint*/, std::int64_t id, V value) {
    return insert_or_assign(id, std::move(value)).first;
  }
  std::pair<iterator, bool> emplace(std::int64_t id, V value) {
    return try_emplace(id, std::move(value));
  }
  size_type erase(std::int64_t id) {
    const auto at = find(id);
    if (at == end()) return 0;
    entries_.erase(at);
    return 1;
  }

  friend bool operator==(const SortedIdMap&, const SortedIdMap&) = default;

 private:
  std::vector<value_type> entries_;
};

}  // namespace quelmar
