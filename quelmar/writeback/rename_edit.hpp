#pragma once

// Renaming a family type, a level or a grid: the new name goes into the one
// text field of the element record that Revit shows as the element's name.
// Every other element kind (views among them, whose names live in several
// records) is refused, so that a rename never writes a name Revit would not
// read back.

#include <cstdint>
#include <expected>
#include <string>
#include <string_view>
#include <vector>

#include "quelmar/archive/decoded_record.hpp"
#include "quelmar/base/refusable.hpp"
#include "quelmar/writeback/record_edit.hpp"

namespace quelmar {

// Whether the text is empty or only white space, ASCII's and Unicode's: what
// a name or number that must be given is refused for.
bool only_white_space(std::string_view text);
// The text without the white space (the same kinds) at either end.
std::string_view trim_white_space(std::string_view text);

// Writes `name` (stored as given, untrimmed) into the record: the last
// "m_name" of the object the root's "m_symbolInfo" points to when there is
// one, else the root's last "m_text". Refusals: "a name cannot be empty"
// (only white space, Unicode's included), "type without a name field", "only
// types, levels and grids can be renamed here" (also for a record without
// objects).
NumbersOrRefusal rename_edit(const std::string& name, DecodedRecord& record);

// The element-record edit labelled "rename element {id} to {name}".
RecordEdit rename_record_edit(std::uint64_t element_id, std::string name);

}  // namespace quelmar
