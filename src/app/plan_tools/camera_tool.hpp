#pragma once

// The camera on the plan: the first click stands the observer, the second
// gives the point looked at; the window opens a perspective 3D view from
// there, eyes 1650 mm above the plan's level looking 150 mm down to the
// target. The tool ends in selection whatever the second click brings, and
// never changes the model: the view lives with the open document. A target
// nearer than 100 mm to the observer gives no direction and makes nothing.

#include <array>
#include <optional>
#include <string>

#include "src/app/commands/plan_tool.hpp"
#include "src/plan_view/plan_screen.hpp"
#include "src/plan_view/plan_view_state.hpp"
#include "src/view3d/canvas_overlay.hpp"

namespace dorvek {

struct Model;

// The view a camera asks for: eye and target in model feet.
struct CameraViewRequest {
  std::array<double, 3> eye{};
  std::array<double, 3> target{};
  friend bool operator==(const CameraViewRequest&, const CameraViewRequest&) = default;
};

inline constexpr double kCameraEyeHeightFt = 1650 / 304.8;
inline constexpr double kCameraLookDownFt = 150 / 304.8;
inline constexpr double kMinCameraSightMm = 100;

// The click of the camera tool at a plan point (mm) on the level of the
// given index; the status takes a refusal only.
std::optional<CameraViewRequest> camera_tool_click(const Model& model, std::uint64_t level_index,
                                                   commands::Tool& tool, std::string& status,
                                                   std::array<double, 2> point_mm);

// The sight from the observer to the point, with the view's opening about
// it, red while the point is too near.
void paint_camera_preview(CanvasOverlay& overlay, const PlanViewState& view,
                          const PlanCanvasRect& rect, const commands::Tool& tool,
                          std::array<double, 2> point_mm);

}  // namespace dorvek
