#pragma once

// The linear dimension tools of the plan, three clicks each: the first and
// the second reference, each snapped onto a wall face or a grid axis so
// that the dimension stays bound to what it measures, then where the
// dimension line goes. The aligned dimension measures along the line
// between its references; the linear one horizontally or vertically, as its
// line is put. Between two grid axes, with a native floor plan of the level
// chosen, it becomes a native dimension of the project (written on saving);
// otherwise one of the editor's own, kept in the project file. Each is one
// undo step.

#include <array>
#include <cstdint>
#include <string>
#include <utility>

#include "src/app/commands/plan_tool.hpp"
#include "src/app/commands/tool_options.hpp"
#include "src/app/plan_tools/plan_tool_marks.hpp"
#include "src/model/model.hpp"
#include "src/plan_view/plan_screen.hpp"
#include "src/plan_view/plan_view_state.hpp"
#include "src/view3d/canvas_overlay.hpp"

namespace dorvek {

bool is_dimension_tool(commands::ToolKind kind);

// Whether the dimension goes into a native plan view, and which: on a
// ceiling plan (yes, none); with the chosen native floor plan of this level
// (yes, that view); otherwise (no, the chosen view or 0).
std::pair<bool, ElementId> dimension_plan_target(std::uint64_t level_index, bool ceiling,
                                                 std::optional<ElementId> chosen_view,
                                                 const Model& model);

// Forgets references taken on another level's plan.
void follow_dimension_level(commands::Tool& tool, PlanToolMarks& marks, std::uint64_t level);

struct DimensionClickContext {
  Model& model;
  const PlanViewState& view;
  commands::Tool& tool;
  const commands::ToolOptions& options;
  PlanToolMarks& marks;
  std::string& status;
  const ElementIdSet& hidden;
};
// `pointer` is the unsnapped pointer when it is over the canvas, else the
// click point.
void dimension_tool_click(const DimensionClickContext& context, std::array<double, 2> pointer,
                          std::array<double, 2> point);

// The references taken so far, and with both the dimension as it would
// stand with its line through `point`.
void paint_dimension_preview(CanvasOverlay& overlay, const PlanViewState& view,
                             const PlanCanvasRect& rect, const Model& model,
                             const commands::Tool& tool, const commands::ToolOptions& options,
                             const PlanToolMarks* marks, std::array<double, 2> point);

}  // namespace dorvek
