#pragma once

// Resolving the symbol instances of placed elements into mesh placements:
// every element follows its symbols, and theirs, down to depth 8, and each
// distinct mesh is stored once and placed by index wherever it occurs.
//
// A symbol graph can make the placements grow as k^8 for k placements per
// build (k = 10 gives about 10^8 placements, ~11 GB), so every resolution
// step is counted against a budget: the per-element and the model-wide
// budget stop the walk deterministically (the same ids are cut at any
// thread count), and what was cut is counted, never silently dropped.

#include <cstdint>
#include <map>
#include <optional>
#include <span>
#include <vector>

#include "quelmar/grep_mesh/build_table.hpp"
#include "quelmar/grep_mesh/grep_build.hpp"
#include "quelmar/grep_mesh/model_geometry.hpp"

namespace quelmar {

inline constexpr unsigned kMaxInstanceDepth = 8;
// Resolution steps (placements and followed instances) per element and per
// model: far above any real file (the largest corpus element needs a few
// thousand), far below what exhausts memory.
inline constexpr std::uint64_t kInstanceStepsPerElement = std::uint64_t{1} << 18;
inline constexpr std::uint64_t kInstanceStepsPerModel = std::uint64_t{1} << 24;

// Which builds of a table have a mesh not yet placed, and the index each
// placed one took in the main list: a word per build, by its position in
// the table. A mesh not yet placed stays in its build until it is placed,
// so that taking the meshes is a look at every build on the pool (moved
// into a node each of a hash table, one after another, it kept seven
// threads idle on a large project), and each step of a walk finds an
// element's build and its mesh by one look-up of the id.
class MeshPool {
 public:
  static constexpr std::uint32_t kNoMesh = UINT32_MAX;
  static constexpr std::uint32_t kNotPlaced = UINT32_MAX - 1;
  // Meshes are placed at indices below this.
  static constexpr std::uint32_t kMostPlaced = kNotPlaced;

  MeshPool() = default;
  // Every build of `builds` with triangles of its own, none placed yet.
  explicit MeshPool(const BuildTable& builds);
  // A pool of `builds` builds without a mesh, to be marked.
  explicit MeshPool(std::size_t builds) : states_(builds, kNoMesh) {}

  // The build at `position` as one with a mesh not placed yet.
  void add(std::uint32_t position) {
    if (position >= states_.size()) states_.resize(std::size_t{position} + 1, kNoMesh);
    states_[position] = kNotPlaced;
  }
  // The same for a position within the pool's builds: threads may mark
  // different builds at once.
  void mark(std::uint32_t position) { states_[position] = kNotPlaced; }
  // `kNoMesh`, `kNotPlaced` or the index the mesh of the build at
  // `position` was placed at.
  std::uint32_t state(std::uint32_t position) const {
    return position < states_.size() ? states_[position] : kNoMesh;
  }
  // The build at `position`'s mesh placed at `index` (it has one).
  void place(std::uint32_t position, std::uint32_t index) { states_[position] = index; }
  // How many meshes are not placed yet (a look at every build's state).
  std::size_t not_placed() const;

 private:
  std::vector<std::uint32_t> states_;
};

struct InstanceBudget {
  std::uint64_t model_left = kInstanceStepsPerModel;
  std::uint64_t element_left = 0;
  std::uint64_t steps_cut = 0;  // steps refused because a budget ran out

  // Starts the next element's share.
  void start_element() { element_left = kInstanceStepsPerElement; }
  // Takes one step; false (and counted) when a budget is spent.
  bool take();
};

struct MainGroup {
  MeshPool& pool;
  std::vector<GeometryMesh>& meshes;
  std::vector<std::int64_t>& unresolved_ids;
};

struct DemolishedGroup {
  MeshPool& pool;
  const std::vector<GeometryMesh>& main_meshes;  // source of copies
  std::map<std::int64_t, std::uint32_t> placed;  // id → index in `meshes`
  std::vector<GeometryMesh>& meshes;
};

void resolve_instances(BuildTable& builds, std::int64_t id, const Transform& transform,
                       unsigned depth, MainGroup& group, InstanceBudget& budget,
                       std::vector<MeshInstance>& out);

// The instances of each element of `ids` (ascending), every one as
// `resolve_instances` gives them from the identity, one element after
// another in that order, against one budget. The walks run on the pool,
// each against its own element's share; their meshes are numbered as they
// are taken in order, and from the element at which the model's budget
// runs out each is walked again as the budget stands, so the result is
// the one-thread result at any thread count.
std::vector<std::vector<MeshInstance>> resolve_element_instances(BuildTable& builds,
                                                                 std::span<const std::int64_t> ids,
                                                                 MainGroup& group,
                                                                 InstanceBudget& budget);
// The same for elements given by where their builds lie in `builds` (each
// below its size): each walk starts there without a look-up of the id.
std::vector<std::vector<MeshInstance>> resolve_instances_at(
    BuildTable& builds, std::span<const std::uint32_t> positions, MainGroup& group,
    InstanceBudget& budget);

void resolve_demolished_instances(BuildTable& builds, std::int64_t id, const Transform& transform,
                                  unsigned depth, DemolishedGroup& group, InstanceBudget& budget,
                                  std::vector<MeshInstance>& out);

}  // namespace quelmar
