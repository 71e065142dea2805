/*
 * Keeps the scene origin, cached bounds and highlight sets of the shared 3D state in step. Model
 * points become scene points by subtracting `scene_origin`, so the origin has to be set before
 * anything is converted. Replacing the highlights both bumps the revision and drops the flag key.
 */
#include "src/view3d/view3d_state.hpp"

namespace dorvek {

glm::vec3 View3dState::to_scene(const std::array<double, 3>& p) const {
  return glm::vec3(static_cast<float>(p[0] - scene_origin[0]),
                   static_cast<float>(p[1] - scene_origin[1]),
                   static_cast<float>(p[2] - scene_origin[2]));
}

SceneBox View3dState::to_scene(const ModelBox& box) const {
  return {to_scene(box.min), to_scene(box.max)};
}

void View3dState::set_highlight_sets(const std::vector<std::int64_t>& a,
                                     const std::vector<std::int64_t>& b,
                                     const std::vector<std::int64_t>& c) {
  highlight_a = {a.begin(), a.end()};
  highlight_b = {b.begin(), b.end()};
  highlight_c = {c.begin(), c.end()};
  revision += 1;
  flags_key.reset();
}

// Clearing sets that are already empty changes nothing the view draws, so it
// must not bump the revision (which would redraw the scene).
void View3dState::clear_highlight_sets() {
  if (highlight_a.empty() && highlight_b.empty() && highlight_c.empty()) return;
  set_highlight_sets({}, {}, {});
}

View3dState new_view3d_state_for_model(const SceneModel& model) {
  View3dState state;
  const ModelBox b = model.all_elements_box();
  state.scene_origin = {(b.min[0] + b.max[0]) / 2, (b.min[1] + b.max[1]) / 2, b.min[2]};
  // `to_scene` reads the origin set just above. A footprint of 0 to 6 in x gives origin x 3 and
  // cached bounds from −3 to 3.
  state.bounds_cache = BoundsCache{model.revision, state.to_scene(b)};
  return state;
}

}  // namespace dorvek
