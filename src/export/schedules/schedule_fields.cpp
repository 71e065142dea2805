/*
 * Adds or removes a column in a schedule's field list, and maps a column to its editable
 * parameter.
 */
#include "src/export/schedules/schedule_fields.hpp"

#include <algorithm>

namespace dorvek {

void toggle_schedule_field(std::vector<ScheduleField>& fields, const ScheduleField& field) {
  // Without this, ticking a column on an empty list would replace the defaults instead of
  // extending them.
  if (fields.empty()) fields = default_schedule_config().fields;
  if (std::ranges::find(fields, field) == fields.end()) {
    fields.push_back(field);
    return;
  }
  if (fields.size() > 1) std::erase(fields, field);
}

std::optional<std::int64_t> editable_parameter_id(const ScheduleField& field) {
  switch (field.kind) {
    case ScheduleFieldKind::Mark: return -1001203;
    case ScheduleFieldKind::Comments: return -1010106;
    case ScheduleFieldKind::Param: return field.param_id;
    default: return std::nullopt;
  }
}

}  // namespace dorvek
