#pragma once

// Whether an element has geometry of its own, asked by the building-model
// conversion of the geometry extraction's per-element table. The table is a
// hash map from element id to an entry; the entry's type tells whether it
// holds geometry through `has_geometry(entry)`, found by argument-dependent
// lookup.

#include <cstdint>

namespace quelmar {

// False without a table, for an id that is no key, and for an entry that
// holds no geometry. Reads only; safe from many threads at once.
template <class Table>
bool has_element_geometry(const Table* table, std::int64_t id) {
  if (table == nullptr) return false;
  const auto it = table->find(id);
  if (it == table->end()) return false;
  return has_geometry(it->second);
}

}  // namespace quelmar
