#pragma once

// A copy of a wall starts unjoined. A wall of a real project is joined at
// both ends to its neighbours: its curve driver lists, per end, the walls
// it meets (`m_controlJoinsSet`). A copy placed elsewhere meets none of
// them, and they do not list it back, so the copy's list is emptied, as a
// wall drawn alone has it, and its steps that clean up the faces joined to
// each neighbour do nothing. What else ties a wall to another element - joins
// along its sides or in its middle, a host it is embedded in, faces that
// define it - cannot be dropped without knowing what Revit derives from it:
// the copy of such a wall is refused, naming the tie.

#include "quelmar/archive/decoded_record.hpp"
#include "quelmar/base/refusable.hpp"
#include "quelmar/schema/class_table.hpp"

namespace quelmar {

// Runs on the copy's element record; the changed object positions, or the
// tie that stops the copy.
NumbersOrRefusal detach_copied_wall_joins(const ClassTable& table, DecodedRecord& record);

}  // namespace quelmar
