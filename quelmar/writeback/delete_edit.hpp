#pragma once

// The record edits of deleting one element: its header, element and
// graphics records, all under the label "delete element {id}". The commit
// removes the records, searches the other records for references to the
// element and either detaches them (under the same label) or, with strict
// deletes, refuses while anything still refers to it.
//
// `delete_or_rotate_record_edit` attaches the checks of which elements may
// go without Revit: walls without native cut-outs, the plain hosted
// categories (doors, windows, floors, structural columns) and free-standing
// family instances. `element_delete_edits` carries no checks, for writers
// that removed what they made themselves.

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "quelmar/base/refusable.hpp"
#include "quelmar/writeback/record_edit.hpp"

namespace quelmar {

std::string delete_label(std::uint64_t element_id);

std::vector<RecordEdit> element_delete_edits(std::uint64_t element_id);

// Header check: "element header without category", "element of an in-place
// family: deleting it needs Revit", "instances of this category belong to
// their host system". Element check: a wall (its class derives from "VWall")
// gets `wall_cutout_refusal`, anything else the move guard (its texts speak
// of moving). The graphics record is removed without a check.
std::vector<RecordEdit> delete_or_rotate_record_edit(std::uint64_t element_id);

NumbersOrRefusal delete_header_check(const ClassTable& table, DecodedRecord& record);
NumbersOrRefusal delete_element_check(std::uint64_t element_id, const ClassTable& table,
                                      DecodedRecord& record);

// A wall with a native cut-out cannot be deleted, reshaped or copied
// without updating what cuts it: "wall {} has a native cutout from element
// {}; this operation requires updating its hosted opening dependencies" when
// the cut-out names its element, else "wall {} has a native cutout; this
// operation requires updating its opening dependencies". None without a
// cut-out (and for a record that is not a wall).
std::optional<std::string> wall_cutout_refusal(std::uint64_t wall_id, const ClassTable& table,
                                               const DecodedRecord& record);

}  // namespace quelmar
