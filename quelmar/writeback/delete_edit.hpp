#pragma once

// The record edits of deleting one element: its header, element and
// graphics records, all under the label "delete element {id}". The commit
// removes the records, searches the other records for references to the
// element and either detaches them (under the same label) or, with strict
// deletes, refuses while anything still refers to it. The checks of which
// elements may go without Revit (categories, hosted openings, groups) are
// the caller's; these edits change nothing and refuse nothing themselves.

#include <cstdint>
#include <string>
#include <vector>

#include "quelmar/writeback/record_edit.hpp"

namespace quelmar {

std::string delete_label(std::uint64_t element_id);

std::vector<RecordEdit> element_delete_edits(std::uint64_t element_id);

}  // namespace quelmar
