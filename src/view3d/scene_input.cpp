/*
 * Builds the 3D view's scene model from placed mesh geometry and supplies the box arithmetic it
 * rests on. Each instance entry becomes an element record, the element boxes are then computed in
 * parallel, and the levels are added last. Boxes grow by union from an inverted infinite box, so
 * one that received no point stays unusable, and the model-wide union skips it.
 */
#include "src/view3d/scene_input.hpp"

#include <cmath>
#include <limits>
#include <span>
#include <vector>

#include <tbb/blocked_range.h>
#include <tbb/parallel_for.h>

#include "quelmar/grep_mesh/element_facts_lookup.hpp"

namespace dorvek {

ModelBox empty_model_box() {
  constexpr double inf = std::numeric_limits<double>::infinity();
  return {{inf, inf, inf}, {-inf, -inf, -inf}};
}

// The running box is the first argument on purpose: std::min and std::max return their first
// argument when a comparison is false, so a NaN in the other box leaves the current value in
// place. An infinite value does get through.
void extend_box(ModelBox& box, const ModelBox& other) {
  for (int i = 0; i < 3; ++i) {
    box.min[i] = std::min(box.min[i], other.min[i]);
    box.max[i] = std::max(box.max[i], other.max[i]);
  }
}

void extend_box(ModelBox& box, const std::array<double, 3>& p) { extend_box(box, ModelBox{p, p}); }

bool box_is_usable(const ModelBox& box) {
  for (int i = 0; i < 3; ++i)
    if (!std::isfinite(box.min[i]) || !std::isfinite(box.max[i]) || box.min[i] > box.max[i])
      return false;
  return true;
}

const SceneElement* SceneModel::find_element(std::int64_t id) const {
  const auto it = elements.find(id);
  return it == elements.end() ? nullptr : &it->second;
}

ModelBox SceneModel::all_elements_box() const {
  ModelBox box = empty_model_box();
  // An element whose box holds a non-finite value would poison the union (a
  // NaN minimum x used to pass for a real box): such elements are left out.
  for (const auto& [id, element] : elements)
    if (box_is_usable(element.box)) extend_box(box, element.box);
  if (!box_is_usable(box)) return {{0, 0, 0}, {1, 1, 1}};
  return box;
}

ModelBox placed_mesh_box(const quelmar::GeometryMesh& mesh, const quelmar::Transform& transform) {
  ModelBox box = empty_model_box();
  // Positions are flat x, y, z triples; an incomplete triple at the end is dropped by the
  // division, so 7 values give 2 vertices.
  const std::size_t n = mesh.positions.size() / 3;
  for (std::size_t i = 0; i < n; ++i) {
    const quelmar::Vec3 p{mesh.positions[3 * i], mesh.positions[3 * i + 1],
                          mesh.positions[3 * i + 2]};
    extend_box(box, transform.apply_point(p));
  }
  return box;
}

// The pointers must be non-null and distinct, because tasks write the boxes without a lock. The
// geometry is shared between the tasks and just read.
void fill_element_boxes(const quelmar::ModelGeometry& geometry,
                        std::span<SceneElement* const> elements) {
  // Every vertex of every placed mesh is moved into place: on a project of
  // a few hundred thousand elements, a second on one thread.
  tbb::parallel_for(tbb::blocked_range<std::size_t>(0, elements.size(), 512),
                    [&](const tbb::blocked_range<std::size_t>& r) {
                      for (std::size_t k = r.begin(); k != r.end(); ++k) {
                        SceneElement& element = *elements[k];
                        // Starting from the empty box lets a second call replace the earlier
                        // result instead of adding to it.
                        element.box = empty_model_box();
                        for (const auto& part : element.parts)
                          if (part.mesh_index < geometry.meshes.size())
                            extend_box(
                                element.box,
                                placed_mesh_box(geometry.meshes[part.mesh_index], part.transform));
                      }
                    });
}

// The pointer must not be null, as it is dereferenced at once. The returned model shares ownership
// of the geometry.
SceneModel scene_input_from_geometry(std::shared_ptr<const quelmar::ModelGeometry> geometry) {
  SceneModel model;
  model.geometry = geometry;
  const auto& g = *geometry;
  std::vector<SceneElement*> placed;
  placed.reserve(g.instances.size());
  for (const auto& [id, parts] : g.instances) {
    SceneElement element;
    element.id = id;
    element.parts = parts;
    if (const auto* info = quelmar::find_info(g, id)) element.level = info->level;
    if (const auto* name = quelmar::find_name(g, id)) element.display_name = *name;
    // References to std::map values survive later insertions, so these pointers stay valid until
    // the boxes are filled. A container that relocates its values would leave them dangling.
    placed.push_back(&model.elements.emplace(id, std::move(element)).first->second);
  }
  fill_element_boxes(g, placed);
  for (const std::int64_t level : g.host_level_ids) {
    SceneLevel l;
    l.id = level;
    if (const auto* name = quelmar::find_name(g, level)) l.name = *name;
    if (const auto z = quelmar::find_level_elevation(g, level)) l.elevation_ft = *z;
    model.levels.push_back(std::move(l));
  }
  return model;
}

}  // namespace dorvek
