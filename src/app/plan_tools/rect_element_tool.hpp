#pragma once

// Elements drawn on the plan from two opposite corners of an axis-parallel
// rectangle: a room (or, with one click inside closed walls, the room those
// walls enclose), a floor slab, a foundation slab, a suspended ceiling, a
// roof, a mass, a beam system, a reinforcing mesh, a shaft or face opening
// (a dormer's is the face opening) and a toposurface. Each is one undo step
// and the tool waits for the next first corner; a rectangle under 50 mm on
// either side makes nothing.

#include <array>
#include <cstdint>
#include <set>
#include <string>

#include "src/app/commands/plan_tool.hpp"
#include "src/app/commands/tool_options.hpp"
#include "src/model/model.hpp"
#include "src/plan_view/plan_screen.hpp"
#include "src/plan_view/plan_view_state.hpp"
#include "src/view3d/canvas_overlay.hpp"

namespace dorvek {

struct RectElementContext {
  Model& model;
  std::uint64_t level_index = 0;
  commands::Tool& tool;
  const commands::ToolOptions& options;
  std::set<std::int64_t>& selection;
  std::string& status;
};
void rect_element_click(const RectElementContext& context, std::array<double, 2> point);

// The rectangle from the first corner to the point, red while a side is
// under 50 mm.
void paint_rect_element_preview(CanvasOverlay& overlay, const PlanViewState& view,
                                const PlanCanvasRect& rect, const commands::Tool& tool,
                                std::array<double, 2> point);

}  // namespace dorvek
