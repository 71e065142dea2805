#include "quelmar/grep_mesh/instance_resolution.hpp"

#include <atomic>
#include <limits>
#include <utility>

#include <oneapi/tbb/blocked_range.h>
#include <oneapi/tbb/parallel_for.h>

#include "quelmar/base/pool_threads.hpp"

namespace quelmar {

namespace {

// One element's walk against its own share of steps alone. It leaves the
// pool as it is: the meshes it places are numbered once the walks are
// taken in order.
struct ElementWalk {
  bool done = false;
  std::vector<MeshInstance> placements;
  std::vector<MeshPool::iterator> meshes;  // of each placement
  std::vector<std::int64_t> unresolved;
  std::uint64_t steps = 0;
  std::uint64_t cut = 0;
};

void walk_element(const BuildTable& builds, MeshPool& pool, std::int64_t id,
                  const Transform& transform, unsigned depth, InstanceBudget& budget,
                  ElementWalk& out) {
  if (!budget.take()) return;
  const GrepBuild* build = builds.find(id);
  if (build == nullptr) {
    out.unresolved.push_back(id);
    return;
  }
  if (const auto entry = pool.find(id); entry != pool.end()) {
    out.placements.push_back({0, transform});
    out.meshes.push_back(entry);
  }
  if (depth >= kMaxInstanceDepth) return;
  for (const UnresolvedInstance& instance : build->instances)
    walk_element(builds, pool, instance.symbol_id,
                 Transform::compose(transform, instance.transform), depth + 1, budget, out);
}

}  // namespace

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
  const GrepBuild* build = builds.find(id);
  if (build == nullptr) {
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
  for (const UnresolvedInstance& instance : build->instances)
    resolve_instances(builds, instance.symbol_id, Transform::compose(transform, instance.transform),
                      depth + 1, group, budget, out);
}

std::vector<std::vector<MeshInstance>> resolve_element_instances(const BuildTable& builds,
                                                                 std::span<const std::int64_t> ids,
                                                                 MainGroup& group,
                                                                 InstanceBudget& budget) {
  std::vector<std::vector<MeshInstance>> out(ids.size());
  // On one thread the walks side by side are only the same walks again,
  // with the placements' meshes kept aside to be numbered after: each
  // element is resolved in order against the model's budget at once. The
  // process's limit counts as well as the arena's size: a caller limited
  // to one thread by a global control still has an arena of every core,
  // and took the side-by-side walks (a list of them as long as the placed
  // elements, faulted in page by page, and every placement copied twice).
  if (pool_threads() <= 1) {
    for (std::size_t i = 0; i < ids.size(); ++i) {
      budget.start_element();
      resolve_instances(builds, ids[i], Transform::identity(), 0, group, budget, out[i]);
    }
    return out;
  }
  std::vector<ElementWalk> walks(ids.size());
  // Walks stop being started once those done took the model's whole
  // budget, so that a hostile graph holds no more at once than one thread
  // would let it.
  std::atomic<std::uint64_t> taken{0};
  tbb::parallel_for(tbb::blocked_range<std::size_t>(0, ids.size(), 16),
                    [&](const tbb::blocked_range<std::size_t>& range) {
                      for (std::size_t i = range.begin(); i != range.end(); ++i) {
                        if (taken.load(std::memory_order_relaxed) > budget.model_left) return;
                        InstanceBudget own;
                        own.model_left = std::numeric_limits<std::uint64_t>::max();
                        own.start_element();
                        ElementWalk& walk = walks[i];
                        walk_element(builds, group.pool, ids[i], Transform::identity(), 0, own,
                                     walk);
                        walk.steps = kInstanceStepsPerElement - own.element_left;
                        walk.cut = own.steps_cut;
                        walk.done = true;
                        taken.fetch_add(walk.steps, std::memory_order_relaxed);
                      }
                    });
  for (std::size_t i = 0; i < ids.size(); ++i) {
    ElementWalk& walk = walks[i];
    if (!walk.done || walk.steps > budget.model_left) {
      // The model's budget runs out within this element.
      for (std::size_t j = i; j < ids.size(); ++j) {
        budget.start_element();
        resolve_instances(builds, ids[j], Transform::identity(), 0, group, budget, out[j]);
      }
      break;
    }
    budget.model_left -= walk.steps;
    budget.steps_cut += walk.cut;
    for (std::size_t k = 0; k < walk.placements.size(); ++k) {
      MeshPoolEntry& entry = walk.meshes[k]->second;
      if (auto* mesh = std::get_if<GeometryMesh>(&entry)) {
        const auto index = static_cast<std::uint32_t>(group.meshes.size());
        group.meshes.push_back(std::move(*mesh));
        entry = index;
      }
      walk.placements[k].mesh_index = std::get<std::uint32_t>(entry);
    }
    group.unresolved_ids.insert(group.unresolved_ids.end(), walk.unresolved.begin(),
                                walk.unresolved.end());
    out[i] = std::move(walk.placements);
    walk = ElementWalk{};
  }
  return out;
}

void resolve_demolished_instances(const BuildTable& builds, std::int64_t id,
                                  const Transform& transform, unsigned depth,
                                  DemolishedGroup& group, InstanceBudget& budget,
                                  std::vector<MeshInstance>& out) {
  if (!budget.take()) return;
  const GrepBuild* build = builds.find(id);
  if (build == nullptr) return;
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
  for (const UnresolvedInstance& instance : build->instances)
    resolve_demolished_instances(builds, instance.symbol_id,
                                 Transform::compose(transform, instance.transform), depth + 1,
                                 group, budget, out);
}

}  // namespace quelmar
