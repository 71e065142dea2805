#pragma once

// What a saved view hides, read from its record: the elements hidden in it
// by hand (listed on the view itself and in its hidden-elements settings)
// and the view's phase; and the project's phases in their order, from its
// phase list, which turn a view's phase into the phases after it.

#include <optional>
#include <vector>

#include "quelmar/archive/decoded_record.hpp"
#include "src/model/model_records.hpp"

namespace dorvek {

struct ViewVisibilityReading {
  std::optional<ElementId> phase;  // the view's VIEW_PHASE, an id above 0
  std::vector<ElementId> hidden;   // ascending, each once, ids above 0
};

// Of a fully decoded view record (object 0 the view). Never fails: fields
// that are missing or of another form add nothing.
ViewVisibilityReading read_view_visibility(const quelmar::DecodedRecord& view);

// The phase order the root of a project's phase list ("AllProjectPhases")
// holds: element id 0 outside any family, its "m_phaseIds" a list of ids
// above 0, none twice. Anything else is no phase list: a phase order with
// a phase lost or doubled would hide the wrong elements in every view.
std::optional<std::vector<ElementId>> read_project_phase_order(const quelmar::Object& root);

}  // namespace dorvek
