#pragma once

// Moving the orbit camera to show something: a box, the whole model (or the
// building within the clip of a locked section view), the default overview,
// a set of elements. Distances are scene units (feet).

#include <cstdint>
#include <optional>
#include <set>
#include <span>

#include "src/model/records/saved_3d_view.hpp"
#include "src/view3d/scene_input.hpp"
#include "src/view3d/view3d.hpp"
#include "src/view3d/view3d_state.hpp"

namespace dorvek {

// The element's box in scene coordinates: its wall layer solid's box when it
// has one, else its own box.
SceneBox element_scene_box(const View3dState& state, const SceneElement& element);

// The orbit distance at which every corner (scene coordinates) fits the view
// from the camera's target and direction; at least 5.
float distance_to_fit(const View3d& view, std::span<const glm::vec3> corners);
// Sets only the distance, so that all eight corners of the box fit.
void zoom_to_box(const View3dState& state, View3d& view, const ModelBox& box);
void zoom_to_fit(const View3dState& state, View3d& view, const SceneModel& model);
void reset_camera_to_model(const View3dState& state, View3d& view, const SceneModel& model);
void zoom_to_selection(const View3dState& state, View3d& view, const SceneModel& model,
                       const std::set<std::int64_t>& ids);
// Positions the camera on a 3D view the document saved, the first time that
// view is shown: its section box (on only when the view had it active and it
// is a proper finite box), its viewing direction, and perspective when the
// view has a usable eye, orthographic otherwise. The target and distance
// come from the eye and target when they lie apart, else from the section
// box when it is on, else from the model's extents. A point or direction
// that is not finite is not used; a direction that cannot be normalised
// keeps the camera's yaw and pitch. Clears the pending reset, so the next
// frame does not replace the saved camera by the model overview.
void apply_saved_view(const View3dState& state, View3d& view, const SceneModel& model,
                      const View3DDef& saved);

// Union of the boxes of the elements found (current, then the view's
// historical ones); none when no element is found.
std::optional<SceneBox> bounds_of_elements(const View3dState& state, const SceneModel& model,
                                           const std::set<std::int64_t>& ids);

}  // namespace dorvek
