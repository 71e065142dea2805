#pragma once

// The typed editors of the properties palette's value cells: lengths in the
// project's display unit, a wall's length, free text, yes/no, enumerations,
// phases, a wall's base and top levels, and a family instance's elevation
// and rotation. Each draws one row (through `property_row`) and records a
// change in the `PropertyEditState`; none touches the model.
//
// A typed value commits when its field loses keyboard focus (Enter, a click
// elsewhere, "Применить"), never while typing; Escape restores the current
// text. A text that cannot be read commits nothing and says why in the
// edit state's message, which the palette shows in the status line.

#include <cstdint>
#include <expected>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "src/app/properties/element_params.hpp"
#include "src/app/properties/property_edit_state.hpp"
#include "src/model/param_text/param_value_text.hpp"

namespace dorvek {

// ---- What the fields commit (pure, tested on their own).

// The length in the palette's display: feet in `unit` with 1, 2, 4 or 4
// decimals (mm, cm, m, ft), no unit label.
std::string length_display_text(LengthUnit unit, double feet);

// A typed constraint length: the new value in feet, none when it equals the
// current one (within 1e-9 ft); the refusal text when it cannot be read.
[[nodiscard]] std::expected<std::optional<double>, std::string> commit_length_text(
    std::string_view text, LengthUnit unit, double current_feet);
// A typed wall length: the new axis (start kept, end moved along the wall,
// its z kept), none when the change is too small to make (below 0.05 ft, a
// wall of no length, no change); a refusal for anything not a positive length.
[[nodiscard]] std::expected<std::optional<WallLengthChange>, std::string> commit_wall_length_text(
    std::string_view text, LengthUnit unit, ElementId wall, const WallLine& line,
    bool top_level_bound);
// The vertical move of an instance whose elevation reads `current` (in
// `unit`) to the typed text: feet, none when unchanged.
[[nodiscard]] std::expected<std::optional<double>, std::string> commit_elevation_text(
    std::string_view text, LengthUnit unit, double current);
// The turn from `current_degrees` (in [0, 360)) to the typed angle, the
// shorter way: radians in [-pi, pi), none when it normalises to the current.
[[nodiscard]] std::expected<std::optional<double>, std::string> commit_rotation_text(
    std::string_view text, double current_degrees);

// ---- The editors.

struct LengthRowInputs {
  LengthKey key = LengthKey::WallHeight;
  ElementId element = 0;
  double current_feet = 0;
  std::string current_text;
  LengthUnit unit = LengthUnit::Mm;
  std::optional<std::string> refusal;
  bool top_level_bound = false;
};
void length_param_editor(std::string_view label, std::string_view tip, bool marker,
                         const LengthRowInputs& inputs, PropertyEditState& state);

struct WallLengthInputs {
  std::optional<std::string> refusal;
  std::string current_text;
  ElementId element = 0;
  LengthUnit unit = LengthUnit::Mm;
  WallLine line;
  bool top_level_bound = false;
};
void wall_length_editor(std::string_view label, std::string_view tip, bool marker,
                        const WallLengthInputs& inputs, PropertyEditState& state);

// Free text of any other parameter, read back with `parse_param_input`.
void param_text_editor(std::string_view label, bool read_only, std::string_view tip, bool marker,
                       ElementId element, const ParamRow& row, std::string_view current_text,
                       PropertyEditState& state);

void yes_no_editor(std::string_view label, bool read_only, std::string_view tip, ElementId element,
                   std::int64_t param, bool current, PropertyEditState& state);
void enum_param_editor(std::string_view label, bool read_only, std::string_view tip,
                       ElementId element, std::int64_t param, std::int64_t current,
                       PropertyEditState& state);
void phase_editor(std::string_view label, bool read_only, std::string_view tip, ElementId element,
                  std::int64_t param, std::int64_t current_phase, std::string_view current_name,
                  std::span<const std::pair<ElementId, std::string>> phases,
                  PropertyEditState& state);

// A wall's top constraint: "Неприсоединенная" or a level of the document.
void wall_top_level_editor(std::string_view label, std::string_view tip, const Element& wall,
                           std::optional<ElementId> current, std::span<const Level> levels,
                           std::string_view shown, std::string_view hover,
                           const std::optional<std::string>& refusal, PropertyEditState& state);
// A wall's base level among the document's levels.
void wall_base_level_editor(std::string_view label, std::string_view tip, const Element& wall,
                            std::optional<ElementId> current, std::span<const Level> levels,
                            std::string_view shown, const std::optional<std::string>& refusal,
                            PropertyEditState& state);

// An instance's elevation (display unit) and plan rotation (degrees).
void instance_elevation_editor(std::string_view label, bool editable, ElementId element,
                               double current, std::string_view current_text, LengthUnit unit,
                               PropertyEditState& state);
void instance_angle_editor(std::string_view label, std::string_view tip, bool editable,
                           ElementId element, double current_degrees, std::string_view current_text,
                           PropertyEditState& state);

}  // namespace dorvek
