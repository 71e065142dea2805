#include "src/app/application/joined_wall_scene.hpp"

#include <algorithm>
#include <utility>
#include <vector>

#include <tbb/parallel_for.h>

#include "src/model/wall_joints/solid_layers/wall_layer_solids.hpp"

namespace dorvek {

namespace {

WallLayerSolid drawn_solid(WallSolid& solid) {
  WallLayerSolid drawn;
  drawn.mesh.positions = std::move(solid.positions);
  drawn.mesh.normals = std::move(solid.normals);
  drawn.mesh.indices = std::move(solid.indices);
  drawn.mesh.material_runs = {
      quelmar::MaterialRun{0, solid.material.value_or(quelmar::kNoMaterial)}};
  drawn.edges.reserve(solid.edges.size());
  for (const auto& [a, b] : solid.edges) drawn.edges.emplace_back(a, b);
  solid.edges = {};
  drawn.transform.origin = {solid.translation[0], solid.translation[1], solid.translation[2]};
  return drawn;
}

}  // namespace

std::map<std::int64_t, WallLayerSolid> joined_wall_scene_solids(
    const Model& model, const std::unordered_set<std::int64_t>& hidden) {
  WallSolids solids = build_wall_layer_solids(model, hidden);
  // A large project joins hundreds of thousands of walls: their solids are
  // brought into the scene's form on the pool, and the map is filled in
  // id order, each insertion at its end.
  std::vector<std::pair<std::int64_t, WallSolid*>> by_id;
  by_id.reserve(solids.size());
  for (auto& [id, solid] : solids) by_id.emplace_back(id, &solid);
  std::sort(by_id.begin(), by_id.end(),
            [](const auto& a, const auto& b) { return a.first < b.first; });
  std::vector<WallLayerSolid> drawn(by_id.size());
  tbb::parallel_for(std::size_t{0}, by_id.size(),
                    [&](std::size_t k) { drawn[k] = drawn_solid(*by_id[k].second); });
  std::map<std::int64_t, WallLayerSolid> out;
  for (std::size_t k = 0; k < by_id.size(); ++k)
    out.emplace_hint(out.end(), by_id[k].first, std::move(drawn[k]));
  return out;
}

}  // namespace dorvek
