/*
 * Reduces a section box to slabs about one common centre and keeps the elements whose boxes meet
 * all of them. elements_in_section_box builds the slabs once, drops candidates that have no slot
 * or are hidden, and passes the rest to element_in_clip_planes. That test takes its box from
 * element_model_box and moves it to scene coordinates, so the section box must be in scene
 * coordinates as well.
 */
#include "src/view3d/section_box_elements.hpp"

#include <algorithm>
#include <cmath>

#include <glm/geometric.hpp>
#include <glm/mat3x3.hpp>

namespace dorvek {

ModelBox element_model_box(const View3dState& state, const SceneElement& element) {
  if (const auto solid = state.wall_solids.find(element.id); solid != state.wall_solids.end())
    return placed_mesh_box(solid->second.mesh, solid->second.transform);
  return element.box;
}

bool element_in_clip_planes(const View3dState& state, const ClipSlabs& slabs,
                            const SceneElement& element) {
  if (slabs.slabs.empty()) return true;
  const SceneBox box = state.to_scene(element_model_box(state, element));
  const glm::vec3 b = (box.min + box.max) * 0.5f;
  const glm::vec3 e = (box.max - box.min) * 0.5f;
  const glm::vec3 d = b - slabs.centre;
  // Written so that a box with a non-finite corner meets no slab.
  return std::all_of(slabs.slabs.begin(), slabs.slabs.end(), [&](const ClipSlab& s) {
    // The element's half extent along the normal plus the slab's half-thickness must reach the
    // distance between centres; touching counts. Half extents of 1 against a z slab of half 3.5
    // whose centre is 4 away give 4.5 >= 4, a hit.
    return glm::dot(s.abs_normal, e) + s.half >= std::abs(glm::dot(s.normal, d));
  });
}

ClipSlabs section_box_slabs(const SectionBox& box) {
  const glm::mat3 r = box.rotation_matrix();
  const glm::vec3 half = (box.max - box.min) * 0.5f;
  ClipSlabs out;
  out.centre = box.centre + r * ((box.min + box.max) * 0.5f);
  const auto add = [&](glm::vec3 axis) {
    const float length_squared = glm::dot(axis, axis);
    // Parallel axes have a cross product of about zero, which cannot be normalised. An unrotated
    // box loses three of its nine products here and ends with 12 slabs.
    if (!(length_squared > 1e-10f)) return;
    const glm::vec3 n = axis / std::sqrt(length_squared);
    float radius = 0.0f;
    for (int i = 0; i < 3; ++i) radius += std::abs(glm::dot(n, r[i])) * half[i];
    out.slabs.push_back({n, glm::abs(n), radius});
  };
  const glm::vec3 scene_axes[3] = {{1, 0, 0}, {0, 1, 0}, {0, 0, 1}};
  for (int i = 0; i < 3; ++i) add(r[i]);
  for (const glm::vec3& a : scene_axes) add(a);
  for (int i = 0; i < 3; ++i)
    for (const glm::vec3& a : scene_axes) add(glm::cross(r[i], a));
  return out;
}

std::vector<std::int64_t> elements_in_section_box(const View3dState& state, const SceneModel& model,
                                                  const SectionBox& box, const HiddenSet& hidden) {
  std::vector<std::int64_t> out;
  if (!state.model_shown || !(state.model_opacity > 0.0f)) return out;
  const ClipSlabs slabs = section_box_slabs(box);
  const auto consider = [&](const SceneElement& element) {
    if (!state.element_slots.contains(element.id) || hidden.contains(element.id)) return;
    if (element_in_clip_planes(state, slabs, element)) out.push_back(element.id);
  };
  for (const auto& [id, element] : model.elements) consider(element);
  for (const std::int64_t id : state.element_ids)
    if (const auto it = model.historical_elements.find(id); it != model.historical_elements.end())
      consider(it->second);
  // An id can come from both maps, and unique drops only neighbouring repeats, so the sort must
  // come first.
  std::sort(out.begin(), out.end());
  out.erase(std::unique(out.begin(), out.end()), out.end());
  return out;
}

}  // namespace dorvek
