#pragma once

// Moving the orbit camera to show something: a box, the whole model (or the
// building within the clip of a locked section view), the default overview,
// a set of elements. Distances are scene units (feet).

#include <cstdint>
#include <optional>
#include <set>

#include "src/view3d/scene_input.hpp"
#include "src/view3d/view3d.hpp"
#include "src/view3d/view3d_state.hpp"

namespace dorvek {

// The element's box in scene coordinates: its wall layer solid's box when it
// has one, else its own box.
SceneBox element_scene_box(const View3dState& state, const SceneElement& element);

// Sets only the distance, so that all eight corners of the box fit.
void zoom_to_box(const View3dState& state, View3d& view, const ModelBox& box);
void zoom_to_fit(const View3dState& state, View3d& view, const SceneModel& model);
void reset_camera_to_model(const View3dState& state, View3d& view, const SceneModel& model);
void zoom_to_selection(const View3dState& state, View3d& view, const SceneModel& model,
                       const std::set<std::int64_t>& ids);
// Union of the boxes of the elements found (current, then the view's
// historical ones); none when no element is found.
std::optional<SceneBox> bounds_of_elements(const View3dState& state, const SceneModel& model,
                                           const std::set<std::int64_t>& ids);

}  // namespace dorvek
