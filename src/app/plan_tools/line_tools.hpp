#pragma once

// Small tools of the plan: measure the distance between two points (the
// model is not touched; the measured segment stays on the plan until the
// next measurement starts), chained detail lines (annotations of the
// plan), chained model lines (thin elements on the level), 3D model text
// at a point and grids (grid_tool.hpp). Each line of a chain is one undo
// step and starts the next at its end.

#include <array>
#include <cstdint>
#include <optional>
#include <set>
#include <string>

#include "src/app/commands/plan_tool.hpp"
#include "src/app/commands/tool_options.hpp"
#include "src/app/plan_tools/plan_tool_marks.hpp"
#include "src/model/model.hpp"
#include "src/view3d/canvas_overlay.hpp"

namespace dorvek {

struct PlanViewState;
struct PlanCanvasRect;

bool is_line_tool(commands::ToolKind kind);

struct LineToolContext {
  Model& model;
  std::uint64_t level_index = 0;
  commands::Tool& tool;
  commands::ToolOptions& options;
  std::optional<MeasureLine>& measure_line;
  std::set<std::int64_t>& selection;
  std::string& status;
};
void line_tool_click(const LineToolContext& context, std::array<double, 2> point);

// The last measurement on the plan: the segment, a dot at each end and its
// length above the middle.
void paint_measure_line(CanvasOverlay& overlay, const PlanViewState& view,
                        const PlanCanvasRect& rect, const MeasureLine& line, LengthUnit unit);

}  // namespace dorvek
