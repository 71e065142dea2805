#pragma once

// The angular and radial dimension tools of the plan: an angle from a
// point on its first side, its vertex and a point on its second side (or
// an angle typed in degrees from the first side), a radius from the centre
// and a point on the circle. Each dimension is one of the editor's own
// measurements, drawn on the plan and in its exports, one undo step; a save
// into Revit's file refuses them. Points that define no dimension keep the
// tool where it is, with the reason.

#include <array>
#include <cstdint>
#include <string>

#include "src/app/commands/plan_tool.hpp"
#include "src/model/model.hpp"
#include "src/plan_view/plan_screen.hpp"
#include "src/plan_view/plan_view_state.hpp"
#include "src/view3d/canvas_overlay.hpp"

namespace dorvek {

bool is_measured_dimension_tool(commands::ToolKind kind);

struct MeasuredDimensionContext {
  Model& model;
  std::uint64_t level_index;
  commands::Tool& tool;
  std::string& status;
};
void measured_dimension_click(const MeasuredDimensionContext& context, std::array<double, 2> point);

// The first side picked so far, or the strokes of the dimension the point
// would finish (its value is the frame's readout); red while the point
// makes none.
void paint_measured_dimension_preview(CanvasOverlay& overlay, const PlanViewState& view,
                                      const PlanCanvasRect& rect, const Model& model,
                                      const commands::Tool& tool, std::array<double, 2> point);

}  // namespace dorvek
