/*
 * Supplies one edge list per mesh: plan_edges_of hands out the model's stored lists or falls back
 * to build_plan_edges, whose overloads lead to the span one and derive_mesh_edges when there is
 * geometry.
 */
#include "src/plan_view/plan_edges.hpp"

#include "quelmar/grep_mesh/geometry_mesh.hpp"
#include "quelmar/grep_mesh/model_geometry.hpp"
#include "src/model/model.hpp"

namespace dorvek {

std::shared_ptr<const PlanEdgeCache> build_plan_edges(
    const std::vector<quelmar::GeometryMesh>& meshes) {
  return build_plan_edges(std::span<const quelmar::GeometryMesh>(meshes));
}

std::shared_ptr<const PlanEdgeCache> build_plan_edges(
    std::span<const quelmar::GeometryMesh> meshes) {
  return std::make_shared<const PlanEdgeCache>(derive_mesh_edges(meshes));
}

std::shared_ptr<const PlanEdgeCache> build_plan_edges(const Model& model) {
  if (!model.catalog.geometry) return std::make_shared<const PlanEdgeCache>();
  return build_plan_edges(model.catalog.geometry->meshes);
}

std::shared_ptr<const PlanEdgeCache> plan_edges_of(const Model& model) {
  const std::size_t meshes = model.catalog.geometry ? model.catalog.geometry->meshes.size() : 0;
  // Only the number of lists is compared, so code that changes meshes without changing their count
  // must also renew plan_edges.
  if (model.plan_edges && model.plan_edges->size() == meshes) return model.plan_edges;
  return build_plan_edges(model);
}

}  // namespace dorvek
