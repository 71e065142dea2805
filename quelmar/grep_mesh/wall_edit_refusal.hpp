#pragma once

// Which walls the native straight-wall edits may touch. Only a basic wall
// of the project that stands on its own can be reshaped by rewriting its
// own records: a wall of a family, a curtain wall (its grid, panels and
// mullions are further elements), a wall that is a curtain panel or a
// stacked wall's member (Revit derives it from its host), a wall of a
// design option or of a group would be left inconsistent with what owns
// it. Pinning is the pin edit's business and is not checked here.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "quelmar/archive/decoded_record.hpp"
#include "quelmar/schema/class_table.hpp"

namespace quelmar {

// None when the edits may go ahead, else the refusal naming the wall.
std::optional<std::string> native_wall_edit_refusal(const ClassTable& table,
                                                    const DecodedRecord& record,
                                                    std::int64_t wall_id);
// The same, given what `free_standing_failure` finds of the record with the
// pin ignored: a reader that asks that of the record anyway tests it once.
std::optional<std::string> native_wall_edit_refusal(
    const ClassTable& table, const DecodedRecord& record, std::int64_t wall_id,
    const std::optional<std::string_view>& failure_ignoring_pin);
// Whether that gives a refusal, without writing it: what the open asks of
// every wall.
bool native_wall_edit_refused(const ClassTable& table, const DecodedRecord& record,
                              const std::optional<std::string_view>& failure_ignoring_pin);
// The same, told whether one of the record's objects is a curtain grid
// (`wall_object_kinds`).
bool native_wall_edit_refused(const std::optional<std::string_view>& failure_ignoring_pin,
                              bool curtain_grid);

}  // namespace quelmar
