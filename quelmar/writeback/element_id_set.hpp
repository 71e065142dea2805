#pragma once

// The set of element ids a project's "Global/ElemTable" lists, in table
// order, with constant-time membership: what native writers ask before they
// hand out or refer to an id. An `RvtFile` builds it once and shares it
// (`RvtFile::element_id_set`).

#include <cstdint>
#include <unordered_set>
#include <vector>

#include "quelmar/writeback/element_table.hpp"

namespace quelmar {

struct ElementIdSet {
  std::vector<std::int64_t> ordered;  // table order, each once
  std::unordered_set<std::int64_t> members;

  bool contains(std::int64_t id) const { return members.contains(id); }
  std::size_t size() const { return ordered.size(); }
};

// Every entry's repeated id that is positive, in table order.
ElementIdSet element_id_set_of(const ElementTable& table);

}  // namespace quelmar
