/*
 * Frames boxes by rewriting the orbit camera's target and distance, and for a reset or a saved
 * view its yaw and pitch too. Boxes in model coordinates go through `to_scene` before they are
 * compared with the camera. `distance_to_fit` reads the target, direction, projection and aspect
 * already in the view, so its callers set those first. Locked views keep their direction:
 * `zoom_to_fit` frames them in their own screen plane, and the reset and selection paths hand them
 * over to it.
 */
#include "src/view3d/camera_framing.hpp"

#include <algorithm>
#include <array>
#include <cmath>
#include <limits>
#include <optional>
#include <span>

#include <glm/geometric.hpp>
#include <glm/matrix.hpp>
#include <glm/vec3.hpp>

namespace dorvek {

SceneBox element_scene_box(const View3dState& state, const SceneElement& element) {
  if (const auto solid = state.wall_solids.find(element.id); solid != state.wall_solids.end())
    return state.to_scene(placed_mesh_box(solid->second.mesh, solid->second.transform));
  return state.to_scene(element.box);
}

namespace {

// Points from the target back to the eye, so a positive dot product with it means nearer to the
// viewer.
glm::vec3 view_back_direction(const View3d& view) {
  return normalize_or_zero(view.eye() - view.target);
}

// The midpoint is taken in model coordinates and only then moved to the scene.
glm::vec3 model_centre(const View3dState& state, const ModelBox& b) {
  return state.to_scene(std::array<double, 3>{(b.min[0] + b.max[0]) / 2, (b.min[1] + b.max[1]) / 2,
                                              (b.min[2] + b.max[2]) / 2});
}

double model_diagonal(const ModelBox& b) {
  return std::hypot(b.max[0] - b.min[0], b.max[1] - b.min[1], b.max[2] - b.min[2]);
}

bool same_box(const ModelBox& a, const ModelBox& b) {
  for (int i = 0; i < 3; ++i)
    if (!(a.min[i] == b.min[i]) || !(a.max[i] == b.max[i]))
      return false;  // NaN counts as different
  return true;
}

bool box_is_finite(const SceneBox& b) {
  for (int i = 0; i < 3; ++i)
    if (!std::isfinite(b.min[i]) || !std::isfinite(b.max[i])) return false;
  return true;
}

}  // namespace

// The visible half-height at the target is 0.42 of the distance in orthographic views and
// 0.41421357 of it in perspective; dividing by that factor turns a corner's offset into a
// distance. With aspect 1 and a corner 10 above the target, the 8% margin makes 10.8, so
// orthographic needs about 25.7.
float distance_to_fit(const View3d& view, std::span<const glm::vec3> corners) {
  const glm::vec3 e = view_back_direction(view);
  const CameraAxes axes = view.camera_rotation();
  const float a = std::max(view.aspect, 0.1f);
  // Also the answer for an empty span.
  float distance = 5.0f;
  for (const glm::vec3& corner : corners) {
    const glm::vec3 c = corner - view.target;
    const float lateral =
        std::max(std::abs(glm::dot(c, axes.up)), std::abs(glm::dot(c, axes.right)) / a) * 1.08f;
    // In perspective a corner nearer the eye sees a smaller part of the scene, so its depth is
    // added: the corner above, brought 4 towards the viewer, needs 4 + 26.07, about 30.1.
    const float need = view.orthographic ? lateral / 0.42f : glm::dot(c, e) + lateral / 0.41421357f;
    // With `distance` as the first argument, a NaN need compares false and leaves the result as it
    // was.
    distance = std::max(distance, need);
  }
  return distance;
}

// Bits 0, 1 and 2 of the counter choose the maximum in x, y and z, so 5 is max x, min y, max z.
// The fit is measured from the present target; callers centre it on the box first, or the distance
// grows to cover the offset.
void zoom_to_box(const View3dState& state, View3d& view, const ModelBox& box) {
  std::array<glm::vec3, 8> corners;
  for (unsigned bits = 0; bits < 8; ++bits)
    corners[bits] = state.to_scene(std::array<double, 3>{(bits & 1) ? box.max[0] : box.min[0],
                                                         (bits & 2) ? box.max[1] : box.min[1],
                                                         (bits & 4) ? box.max[2] : box.min[2]});
  view.distance = distance_to_fit(view, corners);
}

void zoom_to_fit(const View3dState& state, View3d& view, const SceneModel& model) {
  if (!view.locked) {
    // The free camera keeps its yaw and pitch and uses the diagonal, whatever the direction: a 30
    // x 40 x 0 box has diagonal 50 and gives 42.5.
    const ModelBox b = model.all_elements_box();
    view.target = model_centre(state, b);
    view.distance = std::max(static_cast<float>(0.85 * model_diagonal(b)), 5.0f);
    return;
  }
  // Locked (section and elevation) views: frame the building within the clip
  // in the camera's own screen plane.
  const ModelBox w = model.building_box();
  const CameraAxes axes = view.camera_rotation();
  constexpr float inf = std::numeric_limits<float>::infinity();
  // u runs along the camera's up, r along its right, both measured from the target. The inverted
  // start lets the first corner set both ends.
  float u0 = inf, u1 = -inf, r0 = inf, r1 = -inf;
  for (unsigned bits = 0; bits < 8; ++bits) {
    const std::array<double, 3> corner{(bits & 1) ? w.max[0] : w.min[0],
                                       (bits & 2) ? w.max[1] : w.min[1],
                                       (bits & 4) ? w.max[2] : w.min[2]};
    const glm::vec3 c = state.to_scene(corner) - view.target;
    u0 = std::min(u0, glm::dot(c, axes.up));
    u1 = std::max(u1, glm::dot(c, axes.up));
    r0 = std::min(r0, glm::dot(c, axes.right));
    r1 = std::max(r1, glm::dot(c, axes.right));
  }
  if (view.clip_override) {
    // The clip matrix takes the clipped region to the unit cube, so its inverse brings the cube's
    // eight corners back into the scene.
    const glm::mat4 inv = glm::inverse(*view.clip_override);
    float cu0 = inf, cu1 = -inf, cr0 = inf, cr1 = -inf;
    for (unsigned bits = 0; bits < 8; ++bits) {
      const glm::vec4 p = inv * glm::vec4(bits & 1 ? 1.0f : 0.0f, bits & 2 ? 1.0f : 0.0f,
                                          bits & 4 ? 1.0f : 0.0f, 1.0f);
      const glm::vec3 c = glm::vec3(p) / p.w - view.target;
      cu0 = std::min(cu0, glm::dot(c, axes.up));
      cu1 = std::max(cu1, glm::dot(c, axes.up));
      cr0 = std::min(cr0, glm::dot(c, axes.right));
      cr1 = std::max(cr1, glm::dot(c, axes.right));
    }
    // The building's span cut down to the clip's: 0..30 against 10..50 leaves 10..30.
    float iu0 = std::max(u0, cu0), iu1 = std::min(u1, cu1), ir0 = std::max(r0, cr0),
          ir1 = std::min(r1, cr1);
    // If either axis has no overlap, both axes take the clip's span. The negated tests also send
    // NaN this way.
    if (!(iu1 > iu0) || !(ir1 > ir0)) {
      iu0 = cu0, iu1 = cu1, ir0 = cr0, ir1 = cr1;
    }
    u0 = iu0, u1 = iu1, r0 = ir0, r1 = ir1;
  }
  // Without a finite width the camera stays where it was.
  if (!std::isfinite(r0) || !std::isfinite(r1)) return;
  // The shift lies in the screen plane, so the target keeps its depth along the view.
  view.target += axes.up * ((u0 + u1) / 2) + axes.right * ((r0 + r1) / 2);
  const float a = std::max(view.aspect, 0.1f);
  // Half sizes with a margin, the width converted to height units. A span 100 wide and 30 tall at
  // aspect 2 gives 18 against 33.75; the larger sets the distance, about 80.4.
  const float vertical = (u1 - u0) / 2 * 1.2f;
  const float horizontal = (r1 - r0) / 2 * 1.35f / a;
  const float half = (vertical >= horizontal || std::isnan(horizontal)) ? vertical : horizontal;
  view.distance = std::max(half / 0.42f, 3.0f);
}

void reset_camera_to_model(const View3dState& state, View3d& view, const SceneModel& model) {
  if (view.locked) {
    zoom_to_fit(state, view, model);
    return;
  }
  // Pitch, yaw and target must all be set before `zoom_to_box` below, which measures the corners
  // along them.
  view.pitch = 0.55f;
  const ModelBox e = model.extents_box();
  view.target = model_centre(state, e);
  view.yaw = -2.2f;
  view.distance = std::max(static_cast<float>(0.85 * model_diagonal(e)), 5.0f);
  // The diagonal rule stands only when the extents equal the box of all elements and the canvas is
  // at least as wide as tall; otherwise the corners decide.
  if (!same_box(e, model.all_elements_box()) || view.aspect < 1.0f) zoom_to_box(state, view, e);
}

std::optional<SceneBox> bounds_of_elements(const View3dState& state, const SceneModel& model,
                                           const std::set<std::int64_t>& ids) {
  constexpr float inf = std::numeric_limits<float>::infinity();
  // An inverted box is the neutral start of a union: the first finite box replaces it whole.
  SceneBox out{glm::vec3(inf), glm::vec3(-inf)};
  for (const std::int64_t id : ids) {
    const SceneElement* element = model.find_element(id);
    // A historical element counts only when this view shows it.
    if (!element && state.element_ids.contains(id)) {
      const auto it = model.historical_elements.find(id);
      if (it != model.historical_elements.end()) element = &it->second;
    }
    if (!element) continue;
    const SceneBox b = element_scene_box(state, *element);
    if (!box_is_finite(b)) continue;  // a box with any non-finite value counts as empty
    out.min = glm::min(out.min, b.min);
    out.max = glm::max(out.max, b.max);
  }
  // Only finite boxes are merged, so one component still infinite means that none was.
  if (!std::isfinite(out.min.x)) return std::nullopt;
  return out;
}

void zoom_to_selection(const View3dState& state, View3d& view, const SceneModel& model,
                       const std::set<std::int64_t>& ids) {
  const auto b = bounds_of_elements(state, model, ids);
  // A locked view, or a selection with no usable box, falls through to `zoom_to_fit`. A 3 x 4 x 12
  // box has diagonal 13 and gives 20.8.
  if (b && !view.locked) {
    view.target = (b->min + b->max) * 0.5f;
    view.distance = std::max(1.6f * glm::length(b->max - b->min), 3.0f);
    return;
  }
  zoom_to_fit(state, view, model);
}

namespace {

// The saved point in scene coordinates, when it is present and finite there.
std::optional<glm::vec3> usable_point(const View3dState& state,
                                      const std::optional<std::array<double, 3>>& point) {
  if (!point) return std::nullopt;
  for (double v : *point)
    if (!std::isfinite(v)) return std::nullopt;
  const glm::vec3 scene = state.to_scene(*point);
  // Checked again because a finite 64-bit value can overflow to infinity as a float.
  if (!std::isfinite(scene.x) || !std::isfinite(scene.y) || !std::isfinite(scene.z))
    return std::nullopt;
  return scene;
}

// Eye and target farther apart than this (squared, feet²) give the direction.
constexpr double kMinEyeTargetSquared = 1e-4;
// Just under a quarter turn (about 1.5708 radians), so a saved top view stays slightly off the
// vertical.
constexpr float kPitchLimit = 1.569f;

}  // namespace

void apply_saved_view(const View3dState& state, View3d& view, const SceneModel& model,
                      const View3DDef& saved) {
  view.reset_requested = false;

  // Cleared first, so a view without an active box does not inherit the one shown before.
  view.section_box.reset();
  if (saved.section_box && saved.section_box_active)
    view.section_box = section_box_from_oriented_bounds(state.scene_origin, *saved.section_box);

  const std::optional<glm::vec3> eye = usable_point(state, saved.eye);
  const std::optional<glm::vec3> target = usable_point(state, saved.target);
  // Settled before any distance is computed, since `distance_to_fit` treats the two projections
  // differently.
  view.orthographic = !eye;

  // Eye minus target in 64 bits: the two may lie far from the scene origin.
  std::optional<glm::dvec3> eye_to_viewer;
  if (eye && target) {
    const glm::dvec3 d((*saved.eye)[0] - (*saved.target)[0], (*saved.eye)[1] - (*saved.target)[1],
                       (*saved.eye)[2] - (*saved.target)[2]);
    if (glm::dot(d, d) > kMinEyeTargetSquared && std::isfinite(glm::length(d))) eye_to_viewer = d;
  }
  const glm::dvec3 towards_viewer =
      eye_to_viewer.value_or(glm::dvec3(saved.dir[0], saved.dir[1], saved.dir[2]));
  const double length = glm::length(towards_viewer);
  if (std::isfinite(length) && length > 0) {
    const glm::dvec3 n = towards_viewer / length;
    if (n != glm::dvec3(0.0)) {
      // The direction (0, -1, 0) gives yaw -1.5708 and pitch 0; (0, 0, 1) gives yaw 0 and a pitch
      // clamped to the limit. The inner clamp keeps rounding just past 1 from making `asin` return
      // NaN.
      view.yaw = static_cast<float>(std::atan2(n.y, n.x));
      view.pitch = std::clamp(static_cast<float>(std::asin(std::clamp(n.z, -1.0, 1.0))),
                              -kPitchLimit, kPitchLimit);
    }
  }

  if (eye_to_viewer) {
    view.target = *target;
    view.distance = static_cast<float>(glm::length(*eye_to_viewer));
  } else if (view.section_box) {
    view.target = view.section_box->centre;
    std::array<glm::vec3, 8> corners;
    for (unsigned bits = 0; bits < 8; ++bits) corners[bits] = view.section_box->corner(bits);
    // Uses the yaw, pitch and target set above.
    view.distance = distance_to_fit(view, corners);
  } else {
    const ModelBox extents = model.extents_box();
    view.target = model_centre(state, extents);
    view.distance = std::max(static_cast<float>(0.85 * model_diagonal(extents)), 5.0f);
    zoom_to_box(state, view, extents);
  }
}

}  // namespace dorvek
