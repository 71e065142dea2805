#pragma once

// The active plan tool on a plan tab: the frame's keys and pointer from
// Dear ImGui handed to the plan tool frame, its previews painted over the
// plan, and what a click changed carried into the scene and the selection.

#include "src/plan_view/plan_screen.hpp"

namespace dorvek {

struct App;

// True when the active tool is one the plan tool frame runs: the canvas's
// own click then picks nothing. `clicked` is the canvas's click (not a drag).
bool run_plan_tool(App& app, PlanViewState& plan, const PlanCanvasRect& rect, bool clicked);

}  // namespace dorvek
