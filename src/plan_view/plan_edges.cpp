#include "src/plan_view/plan_edges.hpp"

#include <tbb/parallel_for.h>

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
  auto cache = std::make_shared<PlanEdgeCache>(meshes.size());
  tbb::parallel_for(std::size_t{0}, meshes.size(),
                    [&](std::size_t k) { (*cache)[k] = derive_mesh_edges(meshes[k]); });
  return cache;
}

std::shared_ptr<const PlanEdgeCache> build_plan_edges(const Model& model) {
  if (!model.catalog.geometry) return std::make_shared<const PlanEdgeCache>();
  return build_plan_edges(model.catalog.geometry->meshes);
}

std::shared_ptr<const PlanEdgeCache> plan_edges_of(const Model& model) {
  const std::size_t meshes = model.catalog.geometry ? model.catalog.geometry->meshes.size() : 0;
  if (model.plan_edges && model.plan_edges->size() == meshes) return model.plan_edges;
  return build_plan_edges(model);
}

}  // namespace dorvek
