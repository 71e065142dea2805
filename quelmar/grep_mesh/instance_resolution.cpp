#include "quelmar/grep_mesh/instance_resolution.hpp"

#include <algorithm>
#include <atomic>
#include <limits>
#include <optional>
#include <span>
#include <utility>

#include <oneapi/tbb/blocked_range.h>
#include <oneapi/tbb/enumerable_thread_specific.h>
#include <oneapi/tbb/parallel_for.h>
#include <oneapi/tbb/parallel_invoke.h>
#include <oneapi/tbb/parallel_sort.h>

#include "quelmar/base/check.hpp"
#include "quelmar/base/fault_in_on_pool.hpp"
#include "quelmar/base/pool_threads.hpp"
#include "quelmar/grep_mesh/gather_in_order.hpp"
#include "quelmar/grep_mesh/walk_step_count.hpp"

namespace quelmar {

namespace {

// How many elements ahead a walk on one thread asks for an element's build.
constexpr std::size_t kBuildsAhead = 8;

// One element's walk against its own share of steps alone. It leaves the
// pool as it is: the meshes it places are numbered once the walks are
// taken in order, and until then each placement's mesh index is the
// position of the mesh's build (a list of them beside the placements was a
// block more to make and free for every element).
struct ElementWalk {
  bool done = false;
  std::vector<MeshInstance> placements;
  std::vector<std::int64_t> unresolved;
  std::uint64_t steps = 0;
  std::uint64_t cut = 0;
};

// The walks of a list of elements, in slices each made by the thread that
// walks it: made at once, the list (as long as the placed elements) was
// faulted in page by page on one thread while the others waited.
class ElementWalks {
 public:
  static constexpr std::size_t kSlice = 1024;

  explicit ElementWalks(std::size_t count)
      : slices_((count + kSlice - 1) / kSlice), count_(count) {}
  std::size_t size() const { return count_; }
  std::size_t slices() const { return slices_.size(); }
  // The walks of slice `s`, made empty: its elements from `s * kSlice`.
  std::span<ElementWalk> make_slice(std::size_t s) {
    slices_[s].resize(std::min(kSlice, count_ - s * kSlice));
    return slices_[s];
  }
  ElementWalk& operator[](std::size_t i) { return slices_[i / kSlice][i % kSlice]; }

 private:
  std::vector<std::vector<ElementWalk>> slices_;
  std::size_t count_ = 0;
};

// The elements whose instances are resolved: by id, or by where their
// builds lie in the table.
struct Elements {
  std::span<const std::int64_t> ids;
  std::span<const std::uint32_t> positions;

  std::size_t size() const { return positions.empty() ? ids.size() : positions.size(); }
  // Where the walk of element `i` starts: its build's position, none when
  // the element has no build.
  std::optional<std::uint32_t> start(const BuildTable& builds, std::size_t i) const {
    if (!positions.empty()) return positions[i];
    return builds.position_of(ids[i]);
  }
};

void walk_element(const BuildTable& builds, const MeshPool& pool, std::int64_t id,
                  const Transform& transform, unsigned depth, InstanceBudget& budget,
                  ElementWalk& out);

// A step of a walk at the build at `at`, once its budget is taken.
void walk_build(const BuildTable& builds, const MeshPool& pool, std::uint32_t at,
                const Transform& transform, unsigned depth, InstanceBudget& budget,
                ElementWalk& out) {
  if (pool.state(at) != MeshPool::kNoMesh) out.placements.push_back({at, transform});
  if (depth >= kMaxInstanceDepth) return;
  for (const UnresolvedInstance& instance : builds.at(at).instances)
    walk_element(builds, pool, instance.symbol_id,
                 Transform::compose(transform, instance.transform), depth + 1, budget, out);
}

void walk_element(const BuildTable& builds, const MeshPool& pool, std::int64_t id,
                  const Transform& transform, unsigned depth, InstanceBudget& budget,
                  ElementWalk& out) {
  if (!budget.take()) return;
  const std::optional<std::uint32_t> at = builds.position_of(id);
  if (!at) {
    out.unresolved.push_back(id);
    return;
  }
  walk_build(builds, pool, *at, transform, depth, budget, out);
}

// A mesh not yet numbered: its build's position and where its first
// placement comes among all the walks' placements, taken in order.
struct FirstUse {
  std::uint32_t position = 0;
  std::uint64_t ordinal = 0;
};

// Numbers the meshes `walks` place first in the order one thread taking
// the walks in order meets them, moved into `meshes` from `base` on at
// those numbers. `meshes` holds a mesh (empty) from `base` on for each one
// the pool has not placed, and is cut to the meshes placed. `offsets[i]`
// is where walk `i`'s placements start among all of theirs. One after
// another, the look at every placement's mesh and every mesh's move kept
// seven threads idle on a large project: here each build's earliest use is
// kept on the pool.
void number_first_placed_meshes(ElementWalks& walks, std::span<const std::uint64_t> offsets,
                                BuildTable& builds, MeshPool& pool,
                                std::vector<GeometryMesh>& meshes, std::size_t base) {
  constexpr std::uint64_t kUnused = UINT64_MAX;
  std::vector<std::atomic<std::uint64_t>> earliest(builds.size());
  tbb::parallel_for(tbb::blocked_range<std::size_t>(0, earliest.size(), 4096),
                    [&](const tbb::blocked_range<std::size_t>& range) {
                      for (std::size_t k = range.begin(); k != range.end(); ++k)
                        earliest[k].store(kUnused, std::memory_order_relaxed);
                    });
  tbb::parallel_for(tbb::blocked_range<std::size_t>(0, offsets.size() - 1, 256),
                    [&](const tbb::blocked_range<std::size_t>& range) {
                      for (std::size_t i = range.begin(); i != range.end(); ++i) {
                        const ElementWalk& walk = walks[i];
                        for (std::size_t k = 0; k < walk.placements.size(); ++k) {
                          const std::uint32_t position = walk.placements[k].mesh_index;
                          if (pool.state(position) != MeshPool::kNotPlaced) continue;
                          const std::uint64_t ordinal = offsets[i] + k;
                          std::atomic<std::uint64_t>& first = earliest[position];
                          std::uint64_t now = first.load(std::memory_order_relaxed);
                          while (ordinal < now && !first.compare_exchange_weak(
                                                      now, ordinal, std::memory_order_relaxed)) {
                          }
                        }
                      }
                    });
  // The builds' first uses, gathered on the pool in the order the builds
  // lie.
  std::vector<FirstUse> firsts =
      gather_in_order<FirstUse>(earliest.size(), [&](std::size_t k, auto& part) {
        if (const std::uint64_t ordinal = earliest[k].load(std::memory_order_relaxed);
            ordinal != kUnused)
          part.push_back({static_cast<std::uint32_t>(k), ordinal});
      });
  std::vector<std::atomic<std::uint64_t>>().swap(earliest);
  QUELMAR_CHECK(base + firsts.size() <= meshes.size(),
                "more meshes placed first than the pool held");
  QUELMAR_CHECK(base + firsts.size() <= MeshPool::kMostPlaced, "more meshes than indices");
  // The ordinals are all different: the order is one order, however the
  // sort runs.
  tbb::parallel_sort(firsts,
                     [](const FirstUse& a, const FirstUse& b) { return a.ordinal < b.ordinal; });
  tbb::parallel_for(tbb::blocked_range<std::size_t>(0, firsts.size(), 256),
                    [&](const tbb::blocked_range<std::size_t>& range) {
                      for (std::size_t n = range.begin(); n != range.end(); ++n) {
                        const std::uint32_t position = firsts[n].position;
                        meshes[base + n] = std::move(builds.at(position).mesh);
                        pool.place(position, static_cast<std::uint32_t>(base + n));
                      }
                    });
  // What is cut is the room of the meshes no walk taken placed first: those
  // a demolished element or no element reached, and those only elements
  // past the budget's cut reach, which `resolve_element` appends after
  // these as it meets them. Empty meshes, nothing to free.
  meshes.resize(base + firsts.size());
}

// Takes the walks done on the pool in order, as long as the model's budget
// holds each whole, as though each had been resolved in turn: the count
// taken. Their meshes numbered, their placements in `out`.
std::size_t take_walks_in_order(ElementWalks& walks, BuildTable& builds, MainGroup& group,
                                InstanceBudget& budget, std::vector<std::vector<MeshInstance>>& out,
                                std::size_t base) {
  std::vector<std::uint64_t> offsets{0};
  offsets.reserve(walks.size() + 1);
  std::size_t whole = 0;
  for (; whole < walks.size(); ++whole) {
    const ElementWalk& walk = walks[whole];
    if (!walk.done || walk.steps > budget.model_left) break;
    budget.model_left -= walk.steps;
    budget.steps_cut += walk.cut;
    group.unresolved_ids.insert(group.unresolved_ids.end(), walk.unresolved.begin(),
                                walk.unresolved.end());
    offsets.push_back(offsets.back() + walk.placements.size());
  }
  number_first_placed_meshes(walks, offsets, builds, group.pool, group.meshes, base);
  tbb::parallel_for(tbb::blocked_range<std::size_t>(0, whole, 256),
                    [&](const tbb::blocked_range<std::size_t>& range) {
                      for (std::size_t i = range.begin(); i != range.end(); ++i) {
                        ElementWalk& walk = walks[i];
                        for (MeshInstance& placement : walk.placements)
                          placement.mesh_index = group.pool.state(placement.mesh_index);
                        out[i] = std::move(walk.placements);
                        walk = ElementWalk{};
                      }
                    });
  return whole;
}

}  // namespace

MeshPool::MeshPool(const BuildTable& builds) : states_(builds.size(), kNoMesh) {
  tbb::parallel_for(tbb::blocked_range<std::size_t>(0, builds.size(), 1024),
                    [&](const tbb::blocked_range<std::size_t>& range) {
                      for (std::size_t k = range.begin(); k != range.end(); ++k)
                        if (!builds.at(static_cast<std::uint32_t>(k)).mesh.indices.empty())
                          states_[k] = kNotPlaced;
                    });
}

std::size_t MeshPool::not_placed() const { return std::ranges::count(states_, kNotPlaced); }

bool InstanceBudget::take() {
  if (model_left == 0 || element_left == 0) {
    ++steps_cut;
    return false;
  }
  --model_left;
  --element_left;
  return true;
}

namespace {

// A step of `resolve_instances` at the build at `at`, once its budget is
// taken.
void resolve_build(BuildTable& builds, std::uint32_t at, const Transform& transform, unsigned depth,
                   MainGroup& group, InstanceBudget& budget, std::vector<MeshInstance>& out) {
  GrepBuild& build = builds.at(at);
  if (std::uint32_t state = group.pool.state(at); state != MeshPool::kNoMesh) {
    if (state == MeshPool::kNotPlaced) {
      QUELMAR_CHECK(group.meshes.size() < MeshPool::kMostPlaced, "more meshes than indices");
      state = static_cast<std::uint32_t>(group.meshes.size());
      group.meshes.push_back(std::move(build.mesh));
      group.pool.place(at, state);
    }
    out.push_back({state, transform});
  }
  if (depth >= kMaxInstanceDepth) return;
  for (const UnresolvedInstance& instance : build.instances)
    resolve_instances(builds, instance.symbol_id, Transform::compose(transform, instance.transform),
                      depth + 1, group, budget, out);
}

// The element `i` of `elements` resolved from the identity against its own
// share of the budget.
void resolve_element(BuildTable& builds, const Elements& elements, std::size_t i, MainGroup& group,
                     InstanceBudget& budget, std::vector<MeshInstance>& out) {
  budget.start_element();
  if (!budget.take()) return;
  const std::optional<std::uint32_t> at = elements.start(builds, i);
  if (!at) {
    group.unresolved_ids.push_back(elements.ids[i]);
    return;
  }
  resolve_build(builds, *at, Transform::identity(), 0, group, budget, out);
}

// `resolve_element` into `scratch`, then copied into `out` at its size: an
// element's placements grown by doublings in a list of its own left up to
// half its room unused in the model (an element placing nine meshes kept
// room for sixteen), and made and freed a block at every doubling.
// `scratch` is one list reused for every element.
void resolve_element_sized(BuildTable& builds, const Elements& elements, std::size_t i,
                           MainGroup& group, InstanceBudget& budget,
                           std::vector<MeshInstance>& scratch, std::vector<MeshInstance>& out) {
  scratch.clear();
  resolve_element(builds, elements, i, group, budget, scratch);
  out.assign(scratch.begin(), scratch.end());
}

}  // namespace

void resolve_instances(BuildTable& builds, std::int64_t id, const Transform& transform,
                       unsigned depth, MainGroup& group, InstanceBudget& budget,
                       std::vector<MeshInstance>& out) {
  if (!budget.take()) return;
  const std::optional<std::uint32_t> at = builds.position_of(id);
  if (!at) {
    group.unresolved_ids.push_back(id);
    return;
  }
  resolve_build(builds, *at, transform, depth, group, budget, out);
}

namespace {

std::vector<std::vector<MeshInstance>> resolve_elements(BuildTable& builds,
                                                        const Elements& elements, MainGroup& group,
                                                        InstanceBudget& budget) {
  const std::span<const std::uint32_t> positions = elements.positions;
  // A list for each element, some megabytes on a large project, backed on
  // the pool before one thread makes them.
  std::vector<std::vector<MeshInstance>> out;
  resize_backed_on_pool(out, elements.size());
  // On one thread the walks side by side are only the same walks again,
  // with the placements' meshes kept aside to be numbered after: each
  // element is resolved in order against the model's budget at once. The
  // process's limit counts as well as the arena's size: a caller limited
  // to one thread by a global control still has an arena of every core,
  // and took the side-by-side walks (a list of them as long as the placed
  // elements, faulted in page by page, and every placement copied twice).
  if (pool_threads() <= 1) {
    // Room for every mesh the pool may place: grown by doublings, the list
    // was moved and faulted in again at every doubling, most of this step's
    // time on a large project. Its pages are backed at once, where a fault
    // for every 4 KiB of meshes moved in was a third of this step's time:
    // the pool holds only the meshes of builds that drawn elements reach,
    // so nearly all of the room is filled (only what demolished elements
    // alone reach or the budget cuts is not).
    const std::size_t placed_before = group.meshes.size();
    group.meshes.reserve(placed_before + group.pool.not_placed());
    fault_in_on_pool(group.meshes.data() + placed_before,
                     (group.meshes.capacity() - placed_before) * sizeof(GeometryMesh));
    std::vector<MeshInstance> scratch;
    for (std::size_t i = 0; i < elements.size(); ++i) {
      // The builds of the elements some way ahead asked for, where their
      // positions are known: each lies apart from the one before.
      if (!positions.empty() && i + kBuildsAhead < positions.size())
        __builtin_prefetch(&builds.at(positions[i + kBuildsAhead]));
      resolve_element_sized(builds, elements, i, group, budget, scratch, out[i]);
    }
    return out;
  }
  ElementWalks walks(elements.size());
  // Walks stop being started once those done took the model's whole
  // budget, so that a hostile graph holds no more at once than about two
  // walks per thread past it (walk_step_count.hpp says why).
  std::atomic<std::uint64_t> taken{0};
  // The list the meshes are numbered into is made beside the walks, with
  // room for every mesh the pool may place: made one mesh after another
  // once the walks were done (it waits for them to know how many they
  // place), it kept seven threads idle on a large project. The room of the
  // meshes the walks taken do not place first is cut once they are
  // numbered; the elements past the budget's cut append theirs after.
  const std::size_t base = group.meshes.size();
  const auto make_room = [&] {
    resize_backed_on_pool(group.meshes, base + group.pool.not_placed());
  };
  // Each walk is made in its thread's own lists and copied into the walk's
  // at its size, as one thread's resolution does.
  tbb::enumerable_thread_specific<ElementWalk> scratches;
  const auto walk_all = [&] {
    tbb::parallel_for(std::size_t{0}, walks.slices(), [&](std::size_t s) {
      const std::span<ElementWalk> slice = walks.make_slice(s);
      const std::size_t first = s * ElementWalks::kSlice;
      tbb::parallel_for(
          tbb::blocked_range<std::size_t>(0, slice.size(), 16),
          [&](const tbb::blocked_range<std::size_t>& range) {
            ElementWalk& scratch = scratches.local();
            WalkStepCount steps(taken, kInstanceStepsPerElement);
            for (std::size_t k = range.begin(); k != range.end(); ++k) {
              if (steps.past(budget.model_left)) break;
              InstanceBudget own;
              own.model_left = std::numeric_limits<std::uint64_t>::max();
              own.start_element();
              scratch.placements.clear();
              scratch.unresolved.clear();
              if (own.take()) {
                const std::optional<std::uint32_t> at = elements.start(builds, first + k);
                if (at)
                  walk_build(builds, group.pool, *at, Transform::identity(), 0, own, scratch);
                else
                  scratch.unresolved.push_back(elements.ids[first + k]);
              }
              ElementWalk& walk = slice[k];
              walk.placements.assign(scratch.placements.begin(), scratch.placements.end());
              walk.unresolved.assign(scratch.unresolved.begin(), scratch.unresolved.end());
              walk.steps = kInstanceStepsPerElement - own.element_left;
              walk.cut = own.steps_cut;
              walk.done = true;
              steps.add(walk.steps);
            }
          });
    });
  };
  tbb::parallel_invoke(make_room, walk_all);
  const std::size_t whole = take_walks_in_order(walks, builds, group, budget, out, base);
  // The model's budget runs out within this element.
  std::vector<MeshInstance> scratch;
  for (std::size_t j = whole; j < elements.size(); ++j)
    resolve_element_sized(builds, elements, j, group, budget, scratch, out[j]);
  return out;
}

}  // namespace

std::vector<std::vector<MeshInstance>> resolve_element_instances(BuildTable& builds,
                                                                 std::span<const std::int64_t> ids,
                                                                 MainGroup& group,
                                                                 InstanceBudget& budget) {
  return resolve_elements(builds, Elements{.ids = ids, .positions = {}}, group, budget);
}

std::vector<std::vector<MeshInstance>> resolve_instances_at(
    BuildTable& builds, std::span<const std::uint32_t> positions, MainGroup& group,
    InstanceBudget& budget) {
  return resolve_elements(builds, Elements{.ids = {}, .positions = positions}, group, budget);
}

void resolve_demolished_instances(BuildTable& builds, std::int64_t id, const Transform& transform,
                                  unsigned depth, DemolishedGroup& group, InstanceBudget& budget,
                                  std::vector<MeshInstance>& out) {
  if (!budget.take()) return;
  const std::optional<std::uint32_t> at = builds.position_of(id);
  if (!at) return;
  GrepBuild& build = builds.at(*at);
  if (const auto placed = group.placed.find(id); placed != group.placed.end()) {
    out.push_back({placed->second, transform});
  } else if (const std::uint32_t state = group.pool.state(*at); state != MeshPool::kNoMesh) {
    GeometryMesh mesh;
    if (state != MeshPool::kNotPlaced)
      mesh = group.main_meshes[state];
    else
      mesh = std::exchange(build.mesh, GeometryMesh{});
    const auto index = static_cast<std::uint32_t>(group.meshes.size());
    group.meshes.push_back(std::move(mesh));
    group.placed.emplace(id, index);
    out.push_back({index, transform});
  }
  if (depth >= kMaxInstanceDepth) return;
  for (const UnresolvedInstance& instance : build.instances)
    resolve_demolished_instances(builds, instance.symbol_id,
                                 Transform::compose(transform, instance.transform), depth + 1,
                                 group, budget, out);
}

}  // namespace quelmar
