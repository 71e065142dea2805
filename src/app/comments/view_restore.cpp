/*
 * Points a view at an issue's box again. Boxes and stored corners come in metres; the 3D path
 * turns them into feet and then into scene coordinates, while the plan path gives its centre in
 * millimetres. restore_3d_camera first puts back direction, projection and section box, then
 * shares frame_on_box with frame_section_camera to set target and distance. The order matters,
 * because the final fit works on the view as restored so far.
 */
#include "src/app/comments/view_restore.hpp"

#include <algorithm>
#include <cmath>

#include <glm/geometric.hpp>

#include "quelmar/base/units.hpp"
#include "src/app/comments/view_context.hpp"
#include "src/json/value.hpp"
#include "src/model/records/saved_section_box.hpp"
#include "src/view3d/camera_framing.hpp"
#include "src/view3d/section_box.hpp"

namespace dorvek {
namespace {

using quelmar::kMetresPerFoot;

// A stored angle narrowed to the camera's single precision, when it stays finite.
std::optional<float> stored_angle(const json::JsonValue* value) {
  double v = 0;
  if (!value || !value->is_number() || !value->to_double(v)) return std::nullopt;
  const auto narrow = static_cast<float>(v);
  // A finite double such as 1e300 is too large for a float and turns into infinity when narrowed,
  // so the check follows the cast.
  if (!std::isfinite(narrow)) return std::nullopt;
  return narrow;
}

ModelBox feet_box(const BoxM& box) {
  ModelBox out;
  for (std::size_t i = 0; i < 3; ++i) {
    out.min[i] = box.min[i] / kMetresPerFoot;
    out.max[i] = box.max[i] / kMetresPerFoot;
  }
  return out;
}

// Target on the box centre, distance from its diagonal, then fitted.
void frame_on_box(const View3dState& state, const BoxM& box, View3d& view) {
  const ModelBox feet = feet_box(box);
  view.target = state.to_scene(std::array<double, 3>{(feet.min[0] + feet.max[0]) / 2,
                                                     (feet.min[1] + feet.max[1]) / 2,
                                                     (feet.min[2] + feet.max[2]) / 2});
  const double diagonal =
      std::hypot(feet.max[0] - feet.min[0], feet.max[1] - feet.min[1], feet.max[2] - feet.min[2]);
  // The floor of 5 ft keeps the camera off the target when the box is tiny or a single point.
  // zoom_to_box then starts from this distance.
  view.distance = static_cast<float>(std::max(5.0, 0.85 * diagonal));
  zoom_to_box(state, view, feet);
}

// The stored corners as the oriented box they span: corner 0 its origin,
// corners 1, 2 and 4 the ends of its x, y and z edges.
std::optional<SectionBox> stored_section_box(const View3dState& state, const ViewContext& context) {
  const auto corners = view_section_corners(context);
  if (!corners) return std::nullopt;
  const auto feet = [&](std::size_t i) {
    return glm::dvec3((*corners)[i][0], (*corners)[i][1], (*corners)[i][2]) / kMetresPerFoot;
  };
  const glm::dvec3 origin = feet(0);
  // In bit order corners 1, 2 and 4 differ from corner 0 in one axis each, so these differences
  // are the box's edges, rotated or not.
  const glm::dvec3 edges[3] = {feet(1) - origin, feet(2) - origin, feet(4) - origin};
  SavedSectionBox saved;
  saved.origin = {origin.x, origin.y, origin.z};
  for (std::size_t i = 0; i < 3; ++i) {
    const double length = glm::length(edges[i]);
    // A zero edge has no direction and would divide by zero below. Written as a negation, the test
    // also catches NaN.
    if (!(length > 0) || !std::isfinite(length)) return std::nullopt;
    const glm::dvec3 axis = edges[i] / length;
    saved.basis[i] = {axis.x, axis.y, axis.z};
    saved.lo[i] = 0;
    saved.hi[i] = length;
  }
  // The corners are model coordinates, so the scene origin is needed to move the box into the
  // scene.
  return section_box_from_oriented_bounds(state.scene_origin, saved);
}

}  // namespace

BoxM focus_box(const BoxM& bounds) {
  double extent = 0;
  for (std::size_t i = 0; i < 3; ++i) extent = std::max(extent, bounds.max[i] - bounds.min[i]);
  // The share overtakes the fixed 0.75 m once the largest extent passes 6.25 m.
  const double pad = std::max(0.75, 0.12 * extent);
  BoxM out;
  for (std::size_t i = 0; i < 3; ++i) {
    out.min[i] = bounds.min[i] - pad;
    out.max[i] = bounds.max[i] + pad;
  }
  return out;
}

PlanFraming frame_plan_on_box(const BoxM& box, std::optional<std::array<float, 2>> canvas) {
  PlanFraming out;
  for (std::size_t i = 0; i < 3; ++i) {
    out.focus_min_ft[i] = box.min[i] / kMetresPerFoot;
    out.focus_max_ft[i] = box.max[i] / kMetresPerFoot;
  }
  out.center_mm = {(box.min[0] + box.max[0]) / 2 * 1000, (box.min[1] + box.max[1]) / 2 * 1000};
  const std::array<float, 2> size = canvas.value_or(std::array<float, 2>{1200.0f, 800.0f});
  const double width_mm = std::max((box.max[0] - box.min[0]) * 1000, 1000.0);
  const double depth_mm = std::max((box.max[1] - box.min[1]) * 1000, 1000.0);
  // The tighter axis decides, so the whole box fits: 20 × 2 m on 1000 × 1000 points gives
  // min(0.05, 0.5) × 0.9 = 0.045, with a tenth of the canvas left as margin.
  out.points_per_mm = 0.9 * std::min(size[0] / width_mm, size[1] / depth_mm);
  return out;
}

void restore_3d_camera(const View3dState& state, const ViewContext& context,
                       const std::optional<BoxM>& box, View3d& view) {
  // Without a box to frame the view keeps the state it was left in.
  if (!box) return;
  if (context.camera) {
    if (auto yaw = stored_angle(context.camera->find("yaw_rad"))) view.yaw = *yaw;
    if (auto pitch = stored_angle(context.camera->find("pitch_rad"))) view.pitch = *pitch;
    const json::JsonValue* ortho = context.camera->find("orthographic");
    // The condition asks whether a boolean is stored, not whether it is true, so a stored false
    // switches back to perspective.
    if (ortho && ortho->as_bool()) view.orthographic = *ortho->as_bool();
  }
  view.section_box = stored_section_box(state, context);
  frame_on_box(state, *box, view);
}

void frame_section_camera(const View3dState& state, const BoxM& box, View3d& view) {
  frame_on_box(state, box, view);
}

}  // namespace dorvek
