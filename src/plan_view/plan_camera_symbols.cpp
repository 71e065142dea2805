/*
 * Turns saved 3D views into plan symbols in three separate passes: one filters the views to a
 * storey and flattens eye and target to plan feet, one paints the result, one hit-tests it.
 * Painting and hit test share one feet-to-screen conversion, so a click lands on the drawn eye if
 * both get the same state and rect. Nothing is kept between calls.
 */
#include "src/plan_view/plan_camera_symbols.hpp"

#include <cmath>
#include <numbers>

#include <glm/geometric.hpp>

#include "quelmar/base/units.hpp"
#include "src/model/model_levels.hpp"

namespace dorvek {
namespace {

using quelmar::kMillimetresPerFoot;
const Rgba8 kCameraInk{24, 90, 157, 255};
const Rgba8 kCameraFill{255, 255, 255, 255};

glm::vec2 screen_of(const PlanViewState& state, const PlanCanvasRect& rect,
                    std::array<double, 2> feet) {
  return plan_overlay_point(state, rect,
                            {feet[0] * kMillimetresPerFoot, feet[1] * kMillimetresPerFoot});
}

bool finite(const std::array<double, 3>& p) {
  return std::isfinite(p[0]) && std::isfinite(p[1]) && std::isfinite(p[2]);
}

}  // namespace

std::vector<PlanCameraSymbol> plan_camera_symbols(std::span<const View3DDef> cameras,
                                                  std::span<const Level> levels,
                                                  std::uint64_t level_index) {
  std::vector<PlanCameraSymbol> out;
  if (level_index >= levels.size()) return out;
  const double floor = levels[level_index].elevation;
  const Level* above = next_level_above(levels, floor);
  for (const View3DDef& view : cameras) {
    // The finite check must precede the height test: NaN compares false both ways and would pass
    // as inside the storey.
    if (!view.eye || !view.target || !finite(*view.eye) || !finite(*view.target)) continue;
    const auto& eye = *view.eye;
    const auto& target = *view.target;
    // Half-open range, so no eye shows on two storeys: with levels at 0 and 10 ft, an eye at
    // exactly 10 belongs to the upper one.
    if (eye[2] < floor || (above && eye[2] >= above->elevation)) continue;
    if (eye[0] == target[0] && eye[1] == target[1]) continue;
    out.push_back({view.id, view.name, {eye[0], eye[1]}, {target[0], target[1]}});
  }
  return out;
}

void paint_plan_cameras(const PlanViewState& state, CanvasOverlay& out, const PlanCanvasRect& rect,
                        std::span<const PlanCameraSymbol> cameras, const TextMeasure& measure) {
  const float half =
      static_cast<float>(std::tan(kPlanCameraOpeningDeg / 2 * std::numbers::pi / 180));
  for (const PlanCameraSymbol& camera : cameras) {
    const glm::vec2 eye = screen_of(state, rect, camera.eye_ft);
    const glm::vec2 target = screen_of(state, rect, camera.target_ft);
    const glm::vec2 along = target - eye;
    const float length = glm::length(along);
    // Finite feet can still overflow a float on screen; such a length would spoil every point
    // derived from it.
    if (!std::isfinite(length)) continue;
    // Zoomed far out the sight still shows which way the camera looks.
    const glm::vec2 u = length > 1e-3f ? along / length : glm::vec2{1, 0};
    const glm::vec2 sight = u * std::max(length, 30.0f);
    // The sight turned a quarter and scaled by tan 25°, about 0.466: a sight of 40 points opens
    // 18.7 to each side.
    const glm::vec2 across{-sight.y * half, sight.x * half};
    out.dashed_line(eye, eye + sight + across, kCameraInk, 1.0f, 6, 4);
    out.dashed_line(eye, eye + sight - across, kCameraInk, 1.0f, 6, 4);
    out.line(eye, eye + sight, kCameraInk, 1.0f);
    // The body, a box behind the eye, and the lens, a wedge opening ahead.
    const glm::vec2 side{-u.y, u.x};
    const glm::vec2 back = eye - u * 14.0f;
    out.polygon({back + side * 6.0f, eye - u * 3.0f + side * 6.0f, eye - u * 3.0f - side * 6.0f,
                 back - side * 6.0f},
                kCameraFill, kCameraInk, 1.4f);
    out.polygon({eye - u * 3.0f, eye + u * 5.0f + side * 5.0f, eye + u * 5.0f - side * 5.0f},
                kCameraInk, kCameraInk, 1.0f);
    // The width only matters for a camera facing right: the text is anchored at its left, so it
    // must start a full width further back to end behind the body.
    const float w = measure ? measure(camera.name, 11.0f) : estimate_text_width(camera.name, 11.0f);
    const glm::vec2 label = back - u * 6.0f;
    // The name behind the camera, on the side away from its sight.
    out.text(u.x >= 0 ? glm::vec2{label.x - w, label.y} : label, camera.name, 11.0f, kCameraInk,
             TextAnchor::LeftCentre);
  }
}

std::optional<std::int64_t> plan_camera_hit(const PlanViewState& state, const PlanCanvasRect& rect,
                                            std::span<const PlanCameraSymbol> cameras,
                                            std::array<float, 2> screen) {
  const glm::vec2 p{screen[0], screen[1]};
  std::optional<std::int64_t> best;
  float best_distance = kPlanCameraPickPoints;
  for (const PlanCameraSymbol& camera : cameras) {
    const float d = glm::length(p - screen_of(state, rect, camera.eye_ft));
    // The radius itself still hits, but only while nothing is taken; after that a camera must be
    // strictly nearer, which leaves ties to the earlier one.
    if (d <= best_distance && (!best || d < best_distance)) {
      best = camera.view_id;
      best_distance = d;
    }
  }
  return best;
}

}  // namespace dorvek
