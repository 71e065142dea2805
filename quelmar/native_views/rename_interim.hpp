#pragma once

// Interim: the rename edit of a type, a level or a grid, until the element
// edit operations of the write-back engine provide it (then this file goes
// and callers use theirs). Only what the wall prototype comparison needs:
// the edit and its function; kept in its own namespace so that it never
// clashes with the engine's.

#include <cstdint>
#include <expected>
#include <string>
#include <vector>

#include "quelmar/archive/decoded_record.hpp"
#include "quelmar/writeback/record_edit.hpp"

namespace quelmar::interim {

// Writes `name` (stored as given, untrimmed) into the record: the last
// "m_name" of the object the root's "m_symbolInfo" points to when there is
// one, else the root's last "m_text". Refusals: "a name cannot be empty"
// (only white space), "type without a name field", "only types, levels and
// grids can be renamed here".
std::expected<std::vector<std::uint64_t>, std::string> rename_edit(const std::string& name,
                                                                   DecodedRecord& record);

// The element-record edit labelled "rename element {id} to {name}".
RecordEdit rename_record_edit(std::uint64_t element_id, std::string name);

}  // namespace quelmar::interim
