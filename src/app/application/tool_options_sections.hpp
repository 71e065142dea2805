#pragma once

// The tool options bar's sections for the annotation tools and for the two
// tools that build an element of a kind from two clicks (two corners, or a
// start and an end point). Each edits the application's tool options in
// place; several kinds share one value (one elevation serves beams, plates
// and ducts), so a value set for one is where the next one starts.

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "src/app/application/tool_options_bar.hpp"
#include "src/app/application/tool_options_widgets.hpp"

namespace dorvek {

// The native plan views of the active level that dimensions can go into,
// in the model's order, and the one the next dimension goes into: the
// chosen one when it is among them, else the first (none without any).
struct DimensionPlanChoice {
  std::vector<const DimensionFloorPlan*> plans;
  std::optional<std::int64_t> effective;
};
DimensionPlanChoice dimension_plan_choice(const Model& model, std::size_t level_index,
                                          const std::optional<std::int64_t>& chosen);

// How a length in millimetres is shown and dragged in the project's unit:
// the value and range in that unit, 1 mm a pixel, the unit's mark.
struct UnitLengthDrag {
  double shown = 0, min = 0, max = 0;
  float speed = 1;
  std::string suffix;
  int decimals = 0;
};
UnitLengthDrag unit_length_drag_of(double mm, double min_mm, double max_mm, LengthUnit unit);

void model_text_options(tool_options_widgets::WrapRow& row, const ToolOptionsRefs& refs);
void dimension_options(tool_options_widgets::WrapRow& row, const ToolOptionsRefs& refs);
void text_note_options(tool_options_widgets::WrapRow& row, ToolOptions& options);
void spot_slope_options(tool_options_widgets::WrapRow& row, ToolOptions& options);
void filled_region_options(tool_options_widgets::WrapRow& row, ToolOptions& options);
void revision_cloud_options(tool_options_widgets::WrapRow& row, ToolOptions& options);
void insulation_options(tool_options_widgets::WrapRow& row, ToolOptions& options);
void north_arrow_options(tool_options_widgets::WrapRow& row, ToolOptions& options);
void rect_element_options(tool_options_widgets::WrapRow& row, const ToolOptionsRefs& refs);
void line_element_options(tool_options_widgets::WrapRow& row, const ToolOptionsRefs& refs);

}  // namespace dorvek
