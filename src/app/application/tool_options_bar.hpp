#pragma once

// The tool options bar: while a plan tool other than selection is active
// and a model is open, the options of that tool stand in a framed row right
// under the view tabs, drawn over the top of the view itself (so the view
// does not move when a tool starts or ends, and the tabs stay within reach
// to switch views with the tool on). The row wraps when the options
// are wider than the window. Every value is edited in place in the
// application object's tool options and placement; what the row asks of
// the application (a native element window, a drawing import) comes back
// in result slots that its host acts on once it is drawn.

#include <cstddef>
#include <cstdint>
#include <optional>
#include <vector>

#include "src/app/application/app.hpp"

namespace dorvek {

// Which group of options a tool shows, and whether its status prompt
// follows them. Every tool ends with "Отмена (Esc)".
enum class ToolOptionsSection : std::uint8_t {
  None,
  Rotate,
  Mirror,
  Array,
  OffsetWall,
  SplitWall,
  SplitIntoPanels,
  PanelRebarMesh,
  ComponentPlacement,
  Wall,
  DetailLine,
  ModelText,
  GridDimension,
  TextNote,
  SpotSlope,
  FilledRegion,
  RevisionCloud,
  Insulation,
  NorthArrow,
  RectElement,  // the two-corner elements, by their kind
  LineElement,  // the two-point elements, by their kind
};
struct ToolOptionsLayout {
  ToolOptionsSection section = ToolOptionsSection::None;
  bool prompt_line = true;
  friend bool operator==(const ToolOptionsLayout&, const ToolOptionsLayout&) = default;
};
ToolOptionsLayout tool_options_layout(const Tool& tool);
// The two-point kinds whose options do not say what the clicks do: a
// railing, a ramp, a wall opening, a reference plane, a room separator and
// an area boundary.
bool line_kind_shows_prompt(commands::LineKind kind);

bool tool_options_bar_shown(bool model_open, const Tool& tool);
// The level the options work on: the active tab's when it is a floor plan,
// else the first.
std::size_t tool_options_level(const std::vector<ViewRef>& view_tabs, std::size_t active_tab);

// What the bar works on and the three answers it may give: the level the
// options were for, the native element asked for (0 door, 1 window) and
// whether a drawing is to be imported onto that level's plan.
struct ToolOptionsRefs {
  const Model& model;
  const std::vector<ViewRef>& view_tabs;
  std::size_t active_tab;
  Tool& tool;
  ToolOptions& options;
  ComponentPlacement& placement;
  std::size_t& level_index;
  std::optional<std::uint8_t>& native_choice;
  bool& import_drawing;
};

// The row, at most `max_width` wide (it wraps beyond), with the body's
// widgets.
void tool_options_row(const ToolOptionsRefs& refs, float max_width);

// The status prompt of a tool in its first input phase (translated).
std::string tool_prompt_text(const Tool& tool);

}  // namespace dorvek
