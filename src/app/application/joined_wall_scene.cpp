#include "src/app/application/joined_wall_scene.hpp"

#include <utility>

#include "src/model/wall_joints/solid_layers/wall_layer_solids.hpp"

namespace dorvek {

std::map<std::int64_t, WallLayerSolid> joined_wall_scene_solids(
    const Model& model, const std::unordered_set<std::int64_t>& hidden) {
  std::map<std::int64_t, WallLayerSolid> out;
  for (auto& [id, solid] : build_wall_layer_solids(model, hidden)) {
    WallLayerSolid drawn;
    drawn.mesh.positions = std::move(solid.positions);
    drawn.mesh.normals = std::move(solid.normals);
    drawn.mesh.indices = std::move(solid.indices);
    drawn.mesh.material_runs = {
        quelmar::MaterialRun{0, solid.material.value_or(quelmar::kNoMaterial)}};
    drawn.edges.reserve(solid.edges.size());
    for (const auto& [a, b] : solid.edges) drawn.edges.emplace_back(a, b);
    drawn.transform.origin = {solid.translation[0], solid.translation[1], solid.translation[2]};
    out.emplace(id, std::move(drawn));
  }
  return out;
}

}  // namespace dorvek
