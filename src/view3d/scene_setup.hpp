#pragma once

// What the 3D canvas asks of the view's state before every frame, each
// answer cached so that an unchanged model costs next to nothing: whether
// the scene must be rebuilt (only when the model revision or the set of
// hidden walls changed; hiding anything else only changes flags), the box
// of the visible content, and which section-box faces cut through something.

#include <cstdint>
#include <optional>
#include <span>
#include <unordered_set>

#include "src/view3d/scene_input.hpp"
#include "src/view3d/view3d.hpp"
#include "src/view3d/view3d_state.hpp"

namespace dorvek {

// Sum of rotated golden-ratio products of the hidden ids that are walls.
std::uint64_t hidden_wall_fingerprint(const SceneModel& model,
                                      const std::unordered_set<std::int64_t>& hidden);

// True when (revision, hidden walls) differs from the scene last built.
bool scene_needs_rebuild(const View3dState& state, const SceneModel& model,
                         const std::unordered_set<std::int64_t>& hidden);

// The model box (cached per revision), grown by the wall solids and the
// historical elements the view shows. Scene coordinates.
SceneBox scene_bounds(View3dState& state, const SceneModel& model);

// Bit i when face i of the clipped box crosses the box of a counted element.
std::uint8_t section_cut_faces(View3dState& state, const SceneModel& model,
                               const Frame3dParams& params,
                               const std::unordered_set<std::int64_t>& hidden);

// Grows [min, max] by the element box cut to the optional limit box.
void extend_fit_bounds(const std::array<double, 3>& scene_origin,
                       const std::optional<SceneBox>& limit, glm::vec3& min, glm::vec3& max,
                       const ModelBox& element);

// Frames what the view shows (not hidden, cut to the section box), with the
// boxes of what it shows beside the model (point clouds, in model feet);
// the camera stays when nothing is shown.
void fit_to_visible(const View3dState& state, View3d& view, const SceneModel& model,
                    const std::unordered_set<std::int64_t>& hidden,
                    std::span<const ModelBox> beside = {});

}  // namespace dorvek
