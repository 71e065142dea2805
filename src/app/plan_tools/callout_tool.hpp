#pragma once

// The callout on the plan: two opposite corners frame the detail area; the
// callout box "Фрагмент N" goes into the model's annotations (one undo
// step, numbered after the highest callout), the plan zooms to it, and the
// tool ends in selection whatever the second click brings. A box narrower
// than 100 mm on either axis makes nothing.

#include <array>
#include <string>

#include "src/app/commands/plan_tool.hpp"
#include "src/model/model.hpp"
#include "src/plan_view/plan_screen.hpp"
#include "src/plan_view/plan_view_state.hpp"
#include "src/view3d/canvas_overlay.hpp"

namespace dorvek {

struct CalloutContext {
  Model& model;
  PlanViewState& view;
  commands::Tool& tool;
  std::string& status;
};
void callout_tool_click(const CalloutContext& context, std::array<double, 2> point);

// The frame from the first corner to the point, dashed, red while too small.
void paint_callout_preview(CanvasOverlay& overlay, const PlanViewState& view,
                           const PlanCanvasRect& rect, const commands::Tool& tool,
                           std::array<double, 2> point);

}  // namespace dorvek
