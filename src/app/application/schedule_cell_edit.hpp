#pragma once

// A parameter typed into a schedule cell, set on every element of the row
// as one undo step.

#include <cstdint>
#include <string>
#include <vector>

#include "src/model/model.hpp"

namespace dorvek {

struct ScheduleParamEdit {
  std::vector<ElementId> element_ids;
  std::int64_t param_id = 0;
  std::string value;  // as typed
};

// Reads the text for the parameter's kind (a text parameter takes any
// text); a value the parameter cannot take changes nothing. The elements'
// edits fold into one undo step. Returns the status line's text.
std::string apply_schedule_param_edit(Model& model, const ScheduleParamEdit& edit);

}  // namespace dorvek
