#pragma once

// The section and elevation tools: a section takes the two ends of its
// line, an elevation the place of its marker in one click. Neither changes
// the model: each hands the window the view to make (the views live with
// the open document, not in the Revit file), and either tool ends in
// selection after its last click. A section line under 100 mm makes no
// view.

#include <array>
#include <optional>
#include <string>

#include "src/app/commands/plan_tool.hpp"
#include "src/plan_view/plan_screen.hpp"
#include "src/plan_view/plan_view_state.hpp"
#include "src/view3d/canvas_overlay.hpp"
#include "src/view3d/section_camera.hpp"

namespace dorvek {

struct Model;

// The view a click asks for: the plan line in feet. A section looks to the
// left of its line; an elevation stands at `line_start` and looks at
// `line_end`, the centre of the building.
struct PlanViewRequest {
  SectionLine line;
};

inline constexpr double kMinSectionLineMm = 100;

bool is_view_marker_tool(commands::ToolKind kind);

// The click of the section or elevation tool at a plan point (mm); the
// status takes a refusal only.
std::optional<PlanViewRequest> view_marker_tool_click(const Model& model, commands::Tool& tool,
                                                      std::string& status,
                                                      std::array<double, 2> point_mm);

// Where an elevation at the marker (feet) looks: the middle of the
// building's plan box, a foot further in +y where the marker stands on it.
std::array<double, 2> elevation_target_ft(const Model& model, std::array<double, 2> marker_ft);

// The marker the click would make, red for a section line still too short.
void paint_view_marker_preview(CanvasOverlay& overlay, const PlanViewState& view,
                               const PlanCanvasRect& rect, const Model& model,
                               const commands::Tool& tool, std::array<double, 2> point_mm);

}  // namespace dorvek
