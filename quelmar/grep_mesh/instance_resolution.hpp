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
#include <unordered_map>
#include <variant>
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

// A mesh not yet placed, or the index it was placed at in the main list.
// By hash: every step of every walk looks its id up, and nothing reads the
// pool in order (in a tree each look-up was a walk of scattered nodes).
using MeshPoolEntry = std::variant<GeometryMesh, std::uint32_t>;
using MeshPool = std::unordered_map<std::int64_t, MeshPoolEntry>;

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

void resolve_instances(const BuildTable& builds, std::int64_t id, const Transform& transform,
                       unsigned depth, MainGroup& group, InstanceBudget& budget,
                       std::vector<MeshInstance>& out);

// The instances of each element of `ids` (ascending), every one as
// `resolve_instances` gives them from the identity, one element after
// another in that order, against one budget. The walks run on the pool,
// each against its own element's share; their meshes are numbered as they
// are taken in order, and from the element at which the model's budget
// runs out each is walked again as the budget stands, so the result is
// the one-thread result at any thread count.
std::vector<std::vector<MeshInstance>> resolve_element_instances(const BuildTable& builds,
                                                                 std::span<const std::int64_t> ids,
                                                                 MainGroup& group,
                                                                 InstanceBudget& budget);

void resolve_demolished_instances(const BuildTable& builds, std::int64_t id,
                                  const Transform& transform, unsigned depth,
                                  DemolishedGroup& group, InstanceBudget& budget,
                                  std::vector<MeshInstance>& out);

}  // namespace quelmar
