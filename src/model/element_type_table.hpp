#pragma once

// The type of each of the document's elements (element id → type id), as
// the open reads them: one list sorted by element id, made once and then
// read. A hash table held a heap block for each of a large project's typed
// elements (a few hundred thousand, made one after another on one thread as
// the build joined its runs) and some thirteen megabytes the model kept; a
// list of pairs holds them in one block of a third of that. The open and a
// snapshot's reading give the ids ascending, so the list is filled at its
// end; the writes that may land within it (`operator[]`, `insert_or_assign`,
// `emplace`, `erase`) are for models made by hand, a few entries each.
//
// Iterated ascending by element id; only a lookup or a walk reads it.

#include <algorithm>
#include <cstddef>
#include <initializer_list>
#include <optional>
#include <span>
#include <utility>
#include <vector>

#include "src/model/model_fwd.hpp"

namespace dorvek {

class ElementTypeTable {
 public:
  using value_type = std::pair<ElementId, ElementId>;
  using size_type = std::size_t;
  using const_iterator = std::vector<value_type>::const_iterator;
  using iterator = const_iterator;

  ElementTypeTable() = default;
  // A later entry of an id replaces an earlier one, as a map's assignment would.
  ElementTypeTable(std::initializer_list<value_type> entries) {
    for (const auto& [element, type] : entries) insert_or_assign(element, type);
  }

  // The table of `entries` taken in their order: a later entry of an id
  // decides for it, an entry without a type taking the id out. Entries
  // that come ascending (as a build gives them) are kept as they lie.
  static ElementTypeTable in_order(
      std::span<const std::pair<ElementId, std::optional<ElementId>>> entries) {
    ElementTypeTable out;
    const auto key = [](const auto& entry) { return entry.first; };
    const bool ascending =
        std::ranges::adjacent_find(entries, std::ranges::greater_equal(), key) == entries.end();
    std::vector<std::pair<ElementId, std::optional<ElementId>>> sorted;
    if (!ascending) {
      sorted.assign(entries.begin(), entries.end());
      std::ranges::stable_sort(sorted, {}, key);
      entries = sorted;
    }
    // Room for the typed entries alone, which the model keeps.
    out.entries_.reserve(static_cast<std::size_t>(std::ranges::count_if(
        entries, [](const auto& entry) { return entry.second.has_value(); })));
    for (std::size_t k = 0; k < entries.size(); ++k) {
      // The last entry of each id alone.
      if (k + 1 < entries.size() && entries[k + 1].first == entries[k].first) continue;
      if (entries[k].second) out.entries_.emplace_back(entries[k].first, *entries[k].second);
    }
    return out;
  }

  const_iterator find(ElementId element) const {
    const auto at = lower_bound(element);
    return at != entries_.end() && at->first == element ? at : entries_.end();
  }
  bool contains(ElementId element) const { return find(element) != entries_.end(); }
  size_type size() const { return entries_.size(); }
  bool empty() const { return entries_.empty(); }
  const_iterator begin() const { return entries_.begin(); }
  const_iterator end() const { return entries_.end(); }
  void clear() { entries_.clear(); }
  void reserve(size_type n) { entries_.reserve(n); }

  // The type of `element`, entered as none (0) when it had none.
  ElementId& operator[](ElementId element) { return slot(element, 0, false)->second; }
  void insert_or_assign(ElementId element, ElementId type) { slot(element, type, true); }
  // Enters `type` unless `element` has one; whether it entered it.
  bool emplace(ElementId element, ElementId type) {
    const size_type before = size();
    slot(element, type, false);
    return size() != before;
  }
  // How many entries went (0 or 1).
  size_type erase(ElementId element) {
    const auto at = find(element);
    if (at == entries_.end()) return 0;
    entries_.erase(at);
    return 1;
  }

  friend bool operator==(const ElementTypeTable&, const ElementTypeTable&) = default;

 private:
  const_iterator lower_bound(ElementId element) const {
    return std::ranges::lower_bound(entries_, element, {}, &value_type::first);
  }
  // The entry of `element`, made with `type` where there was none, and
  // given `type` where there was one when `assign`.
  std::vector<value_type>::iterator slot(ElementId element, ElementId type, bool assign) {
    if (entries_.empty() || entries_.back().first < element) {
      entries_.emplace_back(element, type);
      return entries_.end() - 1;
    }
    const auto at = entries_.begin() + (lower_bound(element) - entries_.cbegin());
    if (at->first != element) return entries_.insert(at, {element, type});
    if (assign) at->second = type;
    return at;
  }

  std::vector<value_type> entries_;
};

}  // namespace dorvek
