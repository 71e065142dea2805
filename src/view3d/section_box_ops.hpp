#pragma once

// Setting, changing and removing the section box of a view: the toggle that
// fits it to the model, a box around elements, a storey band, the fixed
// presets and a box cut by a plane. Every box set here also marks the
// current press as belonging to the box (`handle_active`), except the box
// around elements.

#include <cstdint>
#include <set>

#include "src/view3d/scene_input.hpp"
#include "src/view3d/view3d.hpp"
#include "src/view3d/view3d_state.hpp"

namespace dorvek {

enum class SectionPreset : std::uint8_t {
  Whole = 0,
  CutZ = 1,
  HalfX = 2,
  HalfY = 3,
  StoreyBand = 4,
  ByView = 5
};

struct SectionPlane {
  bool slab = false;
  float thickness = 0;
  glm::vec3 point{0.0f};
  glm::vec3 normal{0.0f, 0.0f, 1.0f};  // need not be unit length
};

// The model's box (feet) padded by 1 on every side, in scene coordinates.
SceneBox visible_model_bounds(const View3dState& state, const SceneModel& model);
void fit_section_box_to_model(View3dState& state, View3d& view, const SceneModel& model);
void fit_section_box_to_elements(View3dState& state, View3d& view, const SceneModel& model,
                                 const std::set<std::int64_t>& ids);
void section_box_for_level(View3dState& state, View3d& view, const SceneModel& model,
                           std::size_t level_index);
void apply_section_preset(View3dState& state, View3d& view, const SceneModel& model,
                          SectionPreset preset);
// False, changing nothing, for a view with its own clip or a degenerate box.
bool set_section_plane_from_pick(View3dState& state, View3d& view, const SceneModel& model,
                                 const SectionPlane& plane);

}  // namespace dorvek
