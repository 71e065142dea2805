/*
 * Builds the section box of a view from the model's padded bounds, a set of elements, a level, a
 * preset or a plane. A box keeps its corners as offsets from its centre, along its own axes, so
 * the builders subtract the centre before storing them. The ByView preset hands its plane to
 * set_section_plane_from_pick, which checks the finished box before it touches the view; the other
 * presets trim the model bounds directly.
 */
#include "src/view3d/section_box_ops.hpp"

#include <algorithm>
#include <cmath>
#include <limits>

#include <glm/geometric.hpp>
#include <glm/gtc/type_ptr.hpp>
#include <glm/matrix.hpp>

#include "src/view3d/camera_framing.hpp"

namespace dorvek {

namespace {

SectionBox box_from(const glm::vec3& lo, const glm::vec3& hi) {
  SectionBox box;
  box.centre = (lo + hi) * 0.5f;
  box.min = lo - box.centre;
  box.max = hi - box.centre;
  return box;
}

}  // namespace

SceneBox visible_model_bounds(const View3dState& state, const SceneModel& model) {
  // Point clouds widen this once they are drawn in the view.
  const SceneBox b = state.to_scene(model.all_elements_box());
  return {b.min - 1.0f, b.max + 1.0f};
}

void fit_section_box_to_model(View3dState& state, View3d& view, const SceneModel& model) {
  // A second call removes the box, whichever function set it, and releases the handle state with
  // it.
  if (view.section_box) {
    view.section_box.reset();
    state.handle_active = false;
    return;
  }
  const SceneBox b = visible_model_bounds(state, model);
  view.section_box = box_from(b.min, b.max);
  state.handle_active = true;
}

void fit_section_box_to_elements(View3dState& state, View3d& view, const SceneModel& model,
                                 const std::set<std::int64_t>& ids) {
  const auto b = bounds_of_elements(state, model, ids);
  if (!b) return;
  const glm::vec3 e = b->max - b->min;
  // The padding is 5% of the longest side but at least 0.5: a longest side of 40 gets 2, one of 6
  // gets 0.5 instead of 0.3.
  const float pad = std::max(0.05f * std::max({e.x, e.y, e.z}), 0.5f);
  view.section_box = box_from(b->min - pad, b->max + pad);
  view.target = (b->min + b->max) * 0.5f;
  // The distance grows with the box diagonal; the floor of 3 keeps the eye off a tiny or flat
  // element.
  view.distance = std::max(1.6f * glm::length(e), 3.0f);
}

void section_box_for_level(View3dState& state, View3d& view, const SceneModel& model,
                           std::size_t i) {
  if (i >= model.levels.size()) return;
  const SceneBox b = visible_model_bounds(state, model);
  const double e = model.levels[i].elevation_ft;
  const double oz = state.scene_origin[2];
  std::optional<double> next;
  // Finds the lowest level more than 1 ft above this one, whatever order the levels are in. With
  // levels at 0, 0.5 and 10 and a scene origin at height 0, level 0 takes 10 as the next, and its
  // band ends at 9.85.
  for (const auto& level : model.levels)
    if (level.elevation_ft > e + 1.0 && (!next || level.elevation_ft < *next))
      next = level.elevation_ft;
  const float z_lo = std::fmax(static_cast<float>(e - oz - 0.5), b.min.z);
  float z_hi = next ? static_cast<float>(*next - oz - 0.15)
                    : std::fmin(static_cast<float>(e - oz + 11.15), b.max.z);
  // A level above the model's top would otherwise give an inverted band. With no next level, a
  // level at 30 and bounds ending at 11, z_lo is 29.5 and z_hi is raised from 11 to 31.
  z_hi = std::fmax(z_hi, z_lo + 1.5f);
  SectionBox box;
  box.centre = (b.min + b.max) * 0.5f;
  box.min = glm::vec3(b.min.x, b.min.y, z_lo) - box.centre;
  box.max = glm::vec3(b.max.x, b.max.y, z_hi) - box.centre;
  view.section_box = box;
  state.handle_active = true;
}

void apply_section_preset(View3dState& state, View3d& view, const SceneModel& model,
                          SectionPreset preset) {
  if (preset == SectionPreset::ByView) {
    glm::vec3 v = view.eye() - view.target;
    const float largest = std::max({std::abs(v.x), std::abs(v.y), std::abs(v.z)});
    if (!(largest > 0.0f) || !std::isfinite(largest)) return;
    for (int i = 0; i < 3; ++i)
      if (!std::isfinite(view.target[i])) return;
    // Dividing by the largest component first keeps the squares inside normalize from overflowing
    // or vanishing.
    v = glm::normalize(v / largest);
    set_section_plane_from_pick(state, view, model, {false, 0.0f, view.target, v});
    return;
  }
  const SceneBox b = visible_model_bounds(state, model);
  const glm::vec3 c = (b.min + b.max) * 0.5f;
  glm::vec3 lo = b.min - c, hi = b.max - c;
  switch (preset) {
    // The cuts keep the lower part of one axis, at least 0.5 thick; a height of 10 is cut 3.2
    // above the bottom.
    case SectionPreset::CutZ: hi.z = std::max(lo.z + 0.32f * (hi.z - lo.z), lo.z + 0.5f); break;
    case SectionPreset::HalfX: hi.x = std::max(lo.x + 0.5f * (hi.x - lo.x), lo.x + 0.5f); break;
    case SectionPreset::HalfY: hi.y = std::max(lo.y + 0.5f * (hi.y - lo.y), lo.y + 0.5f); break;
    // The band starts 8% up and is at least 4 high: a height of 20 keeps 1.6 to 6.4, a height of
    // 10 keeps 0.8 to 4.8. new_lo is stored last because hi.z is measured from the old lo.z.
    case SectionPreset::StoreyBand: {
      const float h = std::max(hi.z - lo.z, 1.0f);
      const float new_lo = lo.z + 0.08f * h;
      hi.z = std::max(lo.z + 0.32f * h, new_lo + 4.0f);
      lo.z = new_lo;
      break;
    }
    default: break;
  }
  view.section_box = SectionBox{c, glm::vec3(0.0f), lo, hi};
  state.handle_active = true;
}

bool set_section_plane_from_pick(View3dState& state, View3d& view, const SceneModel& model,
                                 const SectionPlane& plane) {
  if (view.clip_override) return false;
  const SceneBox b = visible_model_bounds(state, model);
  const glm::vec3 n = plane.normal;
  // Both angles depend only on the ratios of the components, so the normal's length does not
  // matter. A normal along +x gives 0 and a quarter turn.
  const float a = std::atan2(n.y, n.x), bb = std::atan2(std::hypot(n.x, n.y), n.z);
  SectionBox box;
  box.centre = plane.point;
  box.rotation = glm::vec3(a, bb, 0.0f);
  // The transpose of a rotation is its inverse, so this takes scene offsets into the box's axes.
  const glm::mat3 inv = glm::transpose(box.rotation_matrix());
  constexpr float inf = std::numeric_limits<float>::infinity();
  glm::vec3 lo(inf), hi(-inf);
  // Each bit picks the minimum or maximum on one axis, so the eight values visit every corner of
  // the bounds; 5 is max x, min y, max z.
  for (unsigned bits = 0; bits < 8; ++bits) {
    const glm::vec3 p(bits & 1 ? b.max.x : b.min.x, bits & 2 ? b.max.y : b.min.y,
                      bits & 4 ? b.max.z : b.min.z);
    const glm::vec3 l = inv * (p - plane.point);
    lo = glm::min(lo, l);
    hi = glm::max(hi, l);
  }
  const glm::vec3 ext = hi - lo;
  const float margin = std::max(0.0001f * std::max({ext.x, ext.y, ext.z}), 0.1f);
  box.min = glm::vec3(lo.x - margin, lo.y - margin, 0.0f);
  box.max = glm::vec3(hi.x + margin, hi.y + margin, 0.0f);
  if (plane.slab) {
    box.min.z = -plane.thickness / 2;
    box.max.z = plane.thickness / 2;
  } else {
    // Without a slab the cut face passes through the picked point at local z 0, and the box
    // reaches back behind the normal past the model, by at least 1.
    box.min.z = std::min(lo.z - margin, -1.0f);
    box.max.z = 0.0f;
  }
  const glm::mat4 clip = box.clip_matrix();
  const float* m = glm::value_ptr(clip);
  for (int i = 0; i < 16; ++i)
    if (!std::isfinite(m[i])) return false;
  // A slab with zero or negative thickness fails here, before anything is written to the view or
  // the state.
  if (!(box.min.x < box.max.x) || !(box.min.y < box.max.y) || !(box.max.z > box.min.z))
    return false;
  view.section_box = box;
  state.handle_active = true;
  return true;
}

}  // namespace dorvek
