#pragma once

// Choosing a schedule's columns: the built-in kinds the column chooser
// offers, and what ticking or unticking one does to the column list.

#include <array>
#include <cstdint>
#include <optional>
#include <vector>

#include "src/model/project_data/schedule_config.hpp"

namespace dorvek {

// Every kind but `Param`, in their order.
inline constexpr std::array<ScheduleFieldKind, 10> kBuiltinScheduleFields = {
    ScheduleFieldKind::Family,   ScheduleFieldKind::Type,     ScheduleFieldKind::Level,
    ScheduleFieldKind::Mark,     ScheduleFieldKind::Comments, ScheduleFieldKind::LengthM,
    ScheduleFieldKind::AreaM2,   ScheduleFieldKind::VolumeM3, ScheduleFieldKind::PhaseCreated,
    ScheduleFieldKind::ElementId};

// A field not in `fields` is appended; one that is, is removed (every equal
// entry) unless it is the last column left: a schedule always has one. An
// empty list stands for the default columns and is spelled out first.
void toggle_schedule_field(std::vector<ScheduleField>& fields, const ScheduleField& field);

// The parameter a cell of this column edits in place: Mark, Comments or the
// column's own parameter; none for the columns the model computes.
std::optional<std::int64_t> editable_parameter_id(const ScheduleField& field);

}  // namespace dorvek
