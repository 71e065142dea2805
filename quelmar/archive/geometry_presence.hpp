#pragma once

// Whether an element has geometry of its own, asked by the building-model
// conversion of the geometry extraction's per-element table. The table is a
// hash map from element id to an entry; the entry's type tells which two of
// its lists hold the geometry through `geometry_lists(entry)`, found by
// argument-dependent lookup, which returns the two lists.

#include <cstdint>

namespace quelmar {

// False without a table, for an id that is no key, and for an entry whose
// two lists are both empty. Reads only; safe from many threads at once.
template <class Table>
bool has_element_geometry(const Table* table, std::int64_t id) {
  if (table == nullptr) return false;
  const auto it = table->find(id);
  if (it == table->end()) return false;
  const auto& [first, second] = geometry_lists(it->second);
  return !first.empty() || !second.empty();
}

}  // namespace quelmar
