// The floor plan of a generated level of box walls joined at L, T and
// crossing joins: modules of a square frame (four L-joins) with a cross
// inside (four T-joins and one crossing), side by side. The corpus's few
// hundred walls are too few to time on a shared machine.
//
// Side by side in one run: the level pass with its joins
// (compute_level_wall_joins) against the band linework of the same level
// that drew it before (the target is at most 1.5x), on plain walls and, as
// the editor's plan views draw at the medium detail level, on walls of a
// layered type with their layer lines; and the join map alone
// at 1,000 and 10,000 walls (the target is at most 15x for ten times the
// walls: no step grows with the square of the walls), and the joined solids
// of the whole level against building the walls' own box meshes (the
// target is at most 2x), and one wall crossed by 1,000 and 10,000 others
// (at most 15x).
//
// One pass over 10,000 walls takes a few milliseconds, too short to time on
// a shared machine: every iteration repeats its pass, the same number of
// times on both sides of a comparison, so that each side takes 50 ms or more.

#include <chrono>
#include <memory>
#include <utility>
#include <vector>

#include <benchmark/benchmark.h>

#include "bench/bench_threads.hpp"
#include "quelmar/grep_mesh/model_geometry.hpp"
#include "src/model/edits/catalog_meshes.hpp"
#include "src/model/element_build.hpp"
#include "src/model/model.hpp"
#include "src/model/wall_joints/solid_layers/wall_layer_solids.hpp"
#include "src/model/wall_joints/wall_join_map.hpp"
#include "src/plan_view/plan_edges.hpp"
#include "src/plan_view/plan_linework.hpp"

namespace dorvek {
namespace {

constexpr double kModule = 20;   // ft, frame side
constexpr double kSpacing = 30;  // ft between module origins
constexpr double kThickness = 0.66;
constexpr double kHeight = 10;
// Passes per iteration: the plan passes and the solids over 10,000 walls,
// and the join map alone at both sizes (one count, so the times compare).
constexpr int kPlanPasses = 16;
constexpr int kSolidPasses = 10;
constexpr int kJoinMapPasses = 50;
// The wall crossed by 1,000 walls takes a few milliseconds a pass.
constexpr int kCrossingPasses = 10;

struct Level {
  Model model;
  std::shared_ptr<const PlanEdgeCache> edges;
};

// A wall type of three layers (finish, core, finish), whose layer lines a
// plan at the medium detail level draws.
constexpr std::int64_t kLayeredType = 900;

quelmar::CompoundTypeInfo three_layer_type() {
  quelmar::CompoundTypeInfo type;
  type.layers = {{0.08, 5, 11}, {kThickness - 0.16, 1, 12}, {0.08, 5, 11}};
  type.simple_layer_stack = true;
  return type;
}

// With `layered`, every wall is of the three-layer type, and the frames'
// corner walls name each other as joined at their ends, so their layer
// lines turn the corners and the seams between them are taken away.
Level generated_level(std::size_t walls, bool layered = false) {
  auto geometry = std::make_shared<quelmar::ModelGeometry>();
  if (layered) geometry->compound_types[kLayeredType] = three_layer_type();
  Level level;
  Model& m = level.model;
  std::map<ElementId, Element> elements;
  const std::size_t modules = (walls + 5) / 6;
  std::size_t side = 1;
  while (side * side < modules) ++side;
  ElementId id = 1;
  // `before` and `after`: the walls joined at the start and the end, as
  // offsets from this wall's id (0: none).
  const auto add = [&](std::array<double, 2> a, std::array<double, 2> b, int before = 0,
                       int after = 0) {
    if (elements.size() >= walls) return;
    const auto mesh = static_cast<std::uint32_t>(geometry->meshes.size());
    geometry->meshes.push_back(straight_wall_box_mesh(a, b, 0, kHeight, kThickness, 7));
    Element e(id, {MeshPlacement{mesh}});
    e.ifc = "IFCWALLSTANDARDCASE";
    e.level = 1;
    e.wall_line = WallLine{{a[0], a[1], 0}, {b[0], b[1], 0}, kHeight, kThickness};
    if (layered) {
      e.type_id = kLayeredType;
      quelmar::ElementInfo& info = geometry->infos[id];
      info.wall_axis = {{{a[0], a[1], 0}, {b[0], b[1], 0}}};
      info.wall_flipped = false;
      quelmar::WallEndNeighbors neighbors;
      if (before != 0) neighbors.first = {id + before};
      if (after != 0) neighbors.second = {id + after};
      info.set_wall_end_neighbors(std::move(neighbors));
    }
    elements.emplace(id++, std::move(e));
  };
  for (std::size_t k = 0; k < modules; ++k) {
    const double x = double(k % side) * kSpacing, y = double(k / side) * kSpacing;
    const double h = kModule / 2;
    add({x, y}, {x + kModule, y}, 3, 1);
    add({x + kModule, y}, {x + kModule, y + kModule}, -1, 1);
    add({x + kModule, y + kModule}, {x, y + kModule}, -1, 1);
    add({x, y + kModule}, {x, y}, -1, -3);
    add({x + h, y}, {x + h, y + kModule});
    add({x, y + h}, {x + kModule, y + h});
  }
  m.mesh_boxes = std::make_shared<std::vector<MeshBox>>(compute_mesh_boxes(geometry->meshes));
  m.base_meshes = geometry->meshes.size();
  m.catalog.geometry = geometry;
  m.levels = {{1, "Level 1", 0.0}};
  for (auto& [eid, e] : elements)
    std::tie(e.lo, e.hi) = element_bounds_from_parts(e.parts, *m.mesh_boxes);
  m.base = std::make_shared<const std::map<ElementId, Element>>(elements);
  m.elements = std::move(elements);
  level.edges = build_plan_edges(m);
  return level;
}

const Level& level_of(std::size_t walls) {
  static const Level small = generated_level(1000);
  static const Level large = generated_level(10000);
  return walls == 1000 ? small : large;
}

const Level& layered_level() {
  static const Level level = generated_level(10000, true);
  return level;
}

// The second argument 1: the level of layered walls, drawn as the editor's
// plan views draw it, at the medium detail level with the walls' layer
// lines. Its walls' meshes are those of the plain level.
const Level& level_for(const benchmark::State& state) {
  return state.range(1) != 0 ? layered_level() : level_of(std::size_t(state.range(0)));
}

void BM_BandLinework(benchmark::State& state) {
  const Level& level = level_for(state);
  for (auto _ : state)
    for (int pass = 0; pass < kPlanPasses; ++pass)
      benchmark::DoNotOptimize(
          collect_band_linework(level.model, *level.edges, floor_plan_band(0), {}));
}

void BM_LevelPassWithJoins(benchmark::State& state) {
  const Level& level = level_for(state);
  const bool layers = state.range(1) != 0;
  std::size_t joined = 0;
  for (auto _ : state)
    for (int pass = 0; pass < kPlanPasses; ++pass)
      benchmark::DoNotOptimize(compute_level_wall_joins(level.model, *level.edges, 0, {}, layers));
  joined = compute_wall_join_map(level.model, {}, floor_plan_section(0)).size();
  state.counters["joined"] = double(joined);
  state.counters["lines"] =
      double(compute_level_wall_joins(level.model, *level.edges, 0, {}, layers).size());
}

void BM_WallJoinMap(benchmark::State& state) {
  const Level& level = level_of(std::size_t(state.range(0)));
  for (auto _ : state)
    for (int pass = 0; pass < kJoinMapPasses; ++pass)
      benchmark::DoNotOptimize(compute_wall_join_map(level.model, {}, floor_plan_section(0)));
}

// Both sides keep what they build, as the model keeps its meshes and the
// scene its solids, and drop it with the clock stopped: freeing is no part
// of building. A mesh dropped as soon as it was made would be built in the
// same few warm bytes every time, while 10,000 kept solids are written into
// fresh memory.
template <typename T>
void drop_untimed(benchmark::State& state, T& built) {
  state.PauseTiming();
  T{}.swap(built);
  state.ResumeTiming();
}

// The walls' own meshes, as a rebuild of every wall makes them.
void BM_RawWallMeshes(benchmark::State& state) {
  const Level& level = level_of(10000);
  std::vector<quelmar::GeometryMesh> built;
  for (auto _ : state)
    for (int pass = 0; pass < kSolidPasses; ++pass) {
      built.reserve(level.model.elements.size());
      for (const auto& [id, e] : level.model.elements) {
        const WallLine& l = *e.wall_line;
        built.push_back(straight_wall_box_mesh({l.start[0], l.start[1]}, {l.end[0], l.end[1]},
                                               l.start[2], l.height, l.thickness, 7));
      }
      benchmark::DoNotOptimize(built);
      drop_untimed(state, built);
    }
}

void BM_JoinedWallSolids(benchmark::State& state) {
  const Level& level = level_of(10000);
  std::size_t solids = 0;
  WallSolids built;
  // Cores the pool actually had: on a busy machine the solids' parallel
  // passes wait for cores, which real time alone does not show.
  double cpu = 0, real = 0;
  for (auto _ : state)
    for (int pass = 0; pass < kSolidPasses; ++pass) {
      const auto start = std::chrono::steady_clock::now();
      const double cpu_start = bench_threads::process_cpu_seconds();
      built = build_wall_layer_solids(level.model, {});
      cpu += bench_threads::process_cpu_seconds() - cpu_start;
      real += std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
      solids = built.size();
      benchmark::DoNotOptimize(built);
      drop_untimed(state, built);
    }
  state.counters["solids"] = double(solids);
  if (real > 0) state.counters["cores_busy"] = cpu / real;
}

// A thin wall crossed by n thicker, lower walls, 6 ft apart: the join makes
// n gaps in each of its faces and its solid is one of cells (n + 1 pieces
// below the crossers' tops, one above). 10,000 crossings take at most 15x
// the time of 1,000: no check of a crossing against every gap of a face,
// and no cell against every piece.
void BM_WallThroughCrossings(benchmark::State& state) {
  const auto n = static_cast<int>(state.range(0));
  std::vector<JoinedWall> walls{*plain_join_wall(1, {0, 0}, {6.0 * n + 6, 0}, 0.3, 0, kHeight)};
  for (int k = 0; k < n; ++k)
    walls.push_back(
        *plain_join_wall(k + 2, {3 + 6.0 * k, -2}, {3 + 6.0 * k, 2}, kThickness, 0, kHeight - 2));
  std::size_t solids = 0;
  WallSolids built;
  for (auto _ : state)
    for (int pass = 0; pass < kCrossingPasses; ++pass) {
      built = wall_layer_solids(walls);
      solids = built.size();
      benchmark::DoNotOptimize(built);
      drop_untimed(state, built);
    }
  state.counters["solids"] = double(solids);
}

BENCHMARK(BM_RawWallMeshes)->Unit(benchmark::kMillisecond)->MinTime(0.5);
BENCHMARK(BM_JoinedWallSolids)->Unit(benchmark::kMillisecond)->MinTime(0.5);
BENCHMARK(BM_BandLinework)
    ->Args({10000, 0})
    ->Args({10000, 1})
    ->Unit(benchmark::kMillisecond)
    ->MinTime(0.5);
BENCHMARK(BM_LevelPassWithJoins)
    ->Args({10000, 0})
    ->Args({10000, 1})
    ->Unit(benchmark::kMillisecond)
    ->MinTime(0.5);
BENCHMARK(BM_WallThroughCrossings)
    ->Arg(1000)
    ->Arg(10000)
    ->Unit(benchmark::kMillisecond)
    ->MinTime(0.5);
BENCHMARK(BM_WallJoinMap)->Arg(1000)->Arg(10000)->Unit(benchmark::kMillisecond)->MinTime(0.5);

}  // namespace
}  // namespace dorvek
