#pragma once

// The plan canvas inside a Dear ImGui window: claims the rest of the
// current window's content region, turns the frame's mouse, wheel and key
// input into the canvas input, runs the canvas frame, draws the line
// picture with the shared plan-line renderer and paints the grid lines,
// the hover label and the selection rectangle over it. The application's
// central view area calls it once per frame for a plan tab, with the
// window's OpenGL 4.5 context current (between ImGui::NewFrame and
// ImGui::Render).

#include <cstdint>
#include <optional>
#include <set>
#include <string>

#include "src/plan_view/plan_canvas_frame.hpp"

namespace dorvek {

struct ShowPlanViewResult {
  // What a click or a dragged rectangle picked, for the selection.
  std::optional<std::set<std::int64_t>> picked;
  // Why the lines cannot be drawn (no OpenGL 4.5), empty when they are.
  std::string error;
};

ShowPlanViewResult show_plan_view(PlanViewState& state, const Model& model,
                                  const PlanEdgeCache& edges,
                                  const std::set<std::int64_t>& selection,
                                  const ElementIdSet& hidden);

}  // namespace dorvek
