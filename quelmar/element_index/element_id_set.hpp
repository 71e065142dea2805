#pragma once

// The set of element ids a project's "Global/ElemTable" lists, in table
// order and as a set to ask: what native writers ask before they hand out
// or refer to an id, and what walks over the records ask of each record.
// Built once per opened file and cached in it.

#include <cstdint>
#include <memory>
#include <vector>

#include "quelmar/base/sorted_id_set.hpp"
#include "quelmar/element_index/element_table.hpp"

namespace quelmar {

struct ElementIdSet {
  std::vector<std::int64_t> ordered;  // table order, each once
  SortedIdSet members;                // the same ids, to ask

  bool contains(std::int64_t id) const { return members.contains(id); }
  std::size_t size() const { return ordered.size(); }
};

// Every entry's repeated id that is positive, in table order.
ElementIdSet element_id_set_of(const ElementTable& table);

// The file's set, read on first use and shared read-only afterwards, and an
// owned copy of it. Thread-safe; a failure caches nothing.
RvtResult<std::shared_ptr<const ElementIdSet>> element_id_set(const RvtFile& file);
RvtResult<ElementIdSet> element_ids(const RvtFile& file);

// The set of `file`, written from `before`, cached in it as element_id_set
// caches it: where the writer kept the table stream byte for byte, the set
// `before` has read, shared (a save's read-back reads no table again),
// else read from `file`.
RvtResult<std::shared_ptr<const ElementIdSet>> element_id_set_kept_from(const RvtFile& file,
                                                                        const RvtFile& before);

}  // namespace quelmar
