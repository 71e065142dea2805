#include "quelmar/grep_mesh/instance_resolution.hpp"

#include <utility>

namespace quelmar {

bool InstanceBudget::take() {
  if (model_left == 0 || element_left == 0) {
    ++steps_cut;
    return false;
  }
  --model_left;
  --element_left;
  return true;
}

void resolve_instances(const BuildTable& builds, std::int64_t id, const Transform& transform,
                       unsigned depth, MainGroup& group, InstanceBudget& budget,
                       std::vector<MeshInstance>& out) {
  if (!budget.take()) return;
  const auto build = builds.find(id);
  if (build == builds.end()) {
    group.unresolved_ids.push_back(id);
    return;
  }
  if (const auto entry = group.pool.find(id); entry != group.pool.end()) {
    if (auto* mesh = std::get_if<GeometryMesh>(&entry->second)) {
      const auto index = static_cast<std::uint32_t>(group.meshes.size());
      group.meshes.push_back(std::move(*mesh));
      entry->second = index;
    }
    out.push_back({std::get<std::uint32_t>(entry->second), transform});
  }
  if (depth >= kMaxInstanceDepth) return;
  for (const UnresolvedInstance& instance : build->second.instances)
    resolve_instances(builds, instance.symbol_id, Transform::compose(transform, instance.transform),
                      depth + 1, group, budget, out);
}

void resolve_demolished_instances(const BuildTable& builds, std::int64_t id,
                                  const Transform& transform, unsigned depth,
                                  DemolishedGroup& group, InstanceBudget& budget,
                                  std::vector<MeshInstance>& out) {
  if (!budget.take()) return;
  const auto build = builds.find(id);
  if (build == builds.end()) return;
  if (const auto placed = group.placed.find(id); placed != group.placed.end()) {
    out.push_back({placed->second, transform});
  } else if (const auto entry = group.pool.find(id); entry != group.pool.end()) {
    GeometryMesh mesh;
    if (const auto* index = std::get_if<std::uint32_t>(&entry->second))
      mesh = group.main_meshes[*index];
    else
      mesh = std::exchange(std::get<GeometryMesh>(entry->second), GeometryMesh{});
    const auto index = static_cast<std::uint32_t>(group.meshes.size());
    group.meshes.push_back(std::move(mesh));
    group.placed.emplace(id, index);
    out.push_back({index, transform});
  }
  if (depth >= kMaxInstanceDepth) return;
  for (const UnresolvedInstance& instance : build->second.instances)
    resolve_demolished_instances(builds, instance.symbol_id,
                                 Transform::compose(transform, instance.transform), depth + 1,
                                 group, budget, out);
}

}  // namespace quelmar
