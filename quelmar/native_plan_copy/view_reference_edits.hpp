#pragma once

// A new floor plan registered in the view reference table the way its
// source plan is: the table's header lists every plan as a dependency, and
// its element part keeps, per plan, the pair that ties the plan to the
// reference view, a viewer and the reference sheet. A plan missing from
// either would be a plan the table does not know, which the template's
// other plans never are.

#include <array>
#include <cstdint>
#include <string>

#include "quelmar/native_plan_copy/plan_calibration.hpp"
#include "quelmar/writeback/record_edit.hpp"

namespace quelmar {

struct ViewReferenceRequest {
  std::int64_t source_view_id = 0;
  // The viewer the source plan's pair names (in the template, the level).
  std::int64_t expected_viewer_id = 0;
  std::int64_t new_view_id = 0;
};

// The header edit: `m_deletion` of the header's parents object gets a copy
// of the source plan's entry naming the new plan, the list sorted again by
// id (stably). Refusals: "unexpected view referencing header" (not exactly
// two objects), "missing view referencing parents" (not a header then a
// parents object), "unexpected native ElementId list m_deletion", "native
// reference floor plan is not in the view dependency list" and the id
// rewrite's own text. Reports object 1.
NumbersOrRefusal add_view_dependency(const ClassTable& classes, DecodedRecord& header,
                                     const ViewReferenceRequest& request);

// The element edit: a copy of the source plan's pair naming the new plan
// is appended to `m_referencingPair`. Refusals: "unexpected view
// referencing record", "missing native view reference table", "missing
// native view reference list", "missing reference plan pair", "unsupported
// floor plan reference relationship" (the source pair twice, a pair naming
// another reference view, viewer or sheet, an item that is no pair, or a
// pair at or above the new id, which the append would put out of order) and
// "missing reference pair key". Reports object 0.
NumbersOrRefusal add_view_reference_pair(const ClassTable& classes, DecodedRecord& element,
                                         const ViewReferenceCalibration& table,
                                         const ViewReferenceRequest& request);

// Both edits on the calibrated table element, header part first, each
// under its own copy of `label`.
std::array<RecordEdit, 2> view_reference_edits(const ViewReferenceCalibration& table,
                                               const ViewReferenceRequest& request,
                                               const std::string& label);

}  // namespace quelmar
