/*
 * Turns two plan clicks into a request for a 3D view, converting plan millimetres to feet. The
 * tool's point list tells the phase: empty awaits the observer, one point awaits the target. The
 * request goes back to the caller, and the model is only read, for the level's elevation. Click
 * and preview share one distance test, so a lone red line marks a target that the click would
 * refuse.
 */
#include "src/app/plan_tools/camera_tool.hpp"

#include <cmath>
#include <numbers>

#include "quelmar/base/units.hpp"
#include "src/app/plan_tools/tool_previews.hpp"
#include "src/i18n/tr.hpp"
#include "src/model/model.hpp"
#include "src/plan_view/plan_camera_symbols.hpp"

namespace dorvek {
namespace {

using commands::Tool;
using commands::ToolKind;
using Point = std::array<double, 2>;
using quelmar::kMillimetresPerFoot;

// Also false for a point that is no finite number: it gives no direction.
bool far_enough(Point eye, Point target) {
  // The distance is measured straight, not per axis: an offset of (60, 80) is exactly 100 mm and
  // passes.
  return std::hypot(target[0] - eye[0], target[1] - eye[1]) >= kMinCameraSightMm;
}

}  // namespace

std::optional<CameraViewRequest> camera_tool_click(const Model& model, std::uint64_t level_index,
                                                   Tool& tool, std::string& status, Point p) {
  if (tool.points.empty()) {
    tool = Tool::initial(ToolKind::Camera);
    tool.points = {p};
    tool.started = true;
    return std::nullopt;
  }
  const Point eye = tool.points.front();
  // A new camera needs the tool again, however this click turns out.
  tool = Tool{};
  if (!far_enough(eye, p)) {
    status = tr("Укажите точку взгляда дальше от позиции камеры.");
    return std::nullopt;
  }
  const double level = level_index < model.levels.size() ? model.levels[level_index].elevation : 0;
  // Elevations are in feet already, unlike the clicked points. On a level at 0 the eye stands at
  // about 5.41 ft and the target at about 4.92 ft.
  const double eye_z = level + kCameraEyeHeightFt;
  return CameraViewRequest{
      {eye[0] / kMillimetresPerFoot, eye[1] / kMillimetresPerFoot, eye_z},
      {p[0] / kMillimetresPerFoot, p[1] / kMillimetresPerFoot, eye_z - kCameraLookDownFt}};
}

void paint_camera_preview(CanvasOverlay& overlay, const PlanViewState& view,
                          const PlanCanvasRect& rect, const Tool& tool, Point p) {
  if (tool.points.empty()) return;
  const Point eye = tool.points.front();
  const auto a = plan_model_to_screen(view, rect, eye);
  const auto b = plan_model_to_screen(view, rect, p);
  const glm::vec2 from{a[0], a[1]}, to{b[0], b[1]};
  if (!far_enough(eye, p)) {
    overlay.dashed_line(from, to, kErrorRed, 1.2f, 8, 4);
    return;
  }
  // The opening of the view, 50° across, drawn as far as the target.
  const glm::vec2 along = to - from;
  // Half the opening as a share of the sight's length: tan 25° is about 0.466, so a sight of 200
  // screen points opens about 93 to each side.
  const float half =
      static_cast<float>(std::tan(kPlanCameraOpeningDeg / 2 * std::numbers::pi / 180));
  // The sight turned by a quarter and scaled, so the opening widens with the distance to the
  // target.
  const glm::vec2 across{-along.y * half, along.x * half};
  overlay.dashed_line(from, to + across, kPreviewBlue, 1.2f, 6, 4);
  overlay.dashed_line(from, to - across, kPreviewBlue, 1.2f, 6, 4);
  overlay.disc(from, 5.0f, kPreviewBlue);
}

}  // namespace dorvek
