#pragma once

// Removing native linear dimensions from a Revit 2023 or 2026 project: the
// three records of each (header, dimension, graphics placeholder) deleted
// in one commit, then the written project reopened to prove that exactly
// those elements left its element table. Only dimensions of the supported
// shape between two grids are taken; anything else is refused with nothing
// written.

#include <cstdint>
#include <span>
#include <string>
#include <vector>

#include "quelmar/base/error.hpp"
#include "quelmar/writeback/record_edit.hpp"

namespace quelmar {

// Success with no change, or why the record is not the dimension's record
// of `kind` owned by `owner_view`: "missing dimension record", "unexpected
// dimension record class", "dimension header category or owner differs".
NumbersOrRefusal check_dimension_record_for_deletion(const ClassTable& classes,
                                                     const DecodedRecord& record,
                                                     std::string_view root_class,
                                                     std::int64_t owner_view, RecordKind kind);

// The new bytes; the input unchanged for no ids. Refusals: "native dimension
// deletion requires Revit 2023 or 2026", "dimension {} is locked or
// unsupported", "dimension {} is missing or requested twice", the commit's
// unapplied edits (label: reason, one a line), "dimension deletion failed
// native read-back".
RvtResult<std::vector<std::uint8_t>> delete_native_dimensions(std::vector<std::uint8_t> bytes,
                                                              std::span<const std::int64_t> ids);

}  // namespace quelmar
