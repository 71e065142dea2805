#pragma once

// Measuring a survey point against the model: the user clicks a point of a
// visible point cloud in the 3D view, the point under the pointer that the
// model does not hide is taken, and the distance from it to the nearest
// triangle of the shown elements is reported in millimetres. Works on the
// CPU copy of the model, not on the GPU picture.

#include <array>
#include <cstdint>
#include <optional>
#include <span>

#include <glm/mat4x4.hpp>
#include <glm/vec2.hpp>
#include <glm/vec3.hpp>

#include "src/view3d/picking.hpp"

namespace dorvek {

struct PointCloud;

// A sight line in scene coordinates: unit direction, hits counted below
// `max_distance`.
struct SightSegment {
  glm::vec3 origin{0.0f};
  glm::vec3 direction{0.0f};
  float max_distance = 0.0f;
};

// The measurement for a click at `click` (interface points) in the canvas
// `rect`; not found when no visible, unhidden cloud point lies within its
// pick radius or no shown element has a triangle.
PointToBimResult measure_point_to_bim(const View3dState& state, const View3d& view,
                                      const SceneModel& model, const HiddenSet& hidden,
                                      std::span<const PointCloud> clouds, const ScreenRect& rect,
                                      glm::vec2 click);

// True when an opaque model triangle lies on the segment from `from` to
// `to` (scene coordinates) short of `to`; the clip, when set, keeps only
// hits inside it.
bool sight_line_blocked(const View3dState& state, const SceneModel& model, const HiddenSet& hidden,
                        const std::optional<glm::mat4>& clip, const glm::vec3& from,
                        const glm::vec3& to);

// One element against the segment: false for a hidden element or one whose
// box the segment misses, else whether one of its placed meshes blocks it.
bool element_blocks_segment(const SightSegment& segment, const std::optional<glm::mat4>& clip,
                            const View3dState& state, const SceneModel& model,
                            const HiddenSet& hidden, const SceneElement& element);

// Whether an opaque triangle of the placed mesh meets the segment.
// Triangles are see-through by their material (see `material_is_see_through`)
// and only a triangle whose three corners are opaque blocks.
bool triangles_block_segment(const SightSegment& segment, const std::optional<glm::mat4>& clip,
                             const View3dState& state, const SceneModel& model,
                             const quelmar::GeometryMesh& mesh,
                             const quelmar::Transform& placement);

// Whether a material lets the survey see through it: a colour with alpha at
// most 249, a name that says glass or light source, or one of the glass ids
// of Revit's default templates when the material has no name.
bool material_is_see_through(const SceneModel& model, std::int64_t material_id);

}  // namespace dorvek
