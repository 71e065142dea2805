// Walls with drafted openings against their limits:
// - regenerating 10,000 drafted walls with 8 openings each, side by side
//   with the same walls without openings (limit: 3 times as long), also
//   timed in turn within one benchmark whose counter is the ratio, and,
//   for reference, with every wall's mesh built anew;
// - one undo of an opening cut after 1,000 steps of history (limit: 16 ms,
//   one frame), with the redo that puts it back outside the timing.

#include <chrono>
#include <memory>

#include <benchmark/benchmark.h>

#include "bench/empty_authoring_model.hpp"
#include "quelmar/grep_mesh/model_geometry.hpp"
#include "src/model/edits/catalog_meshes.hpp"
#include "src/model/edits/drafted_openings.hpp"
#include "src/model/edits/model_history.hpp"
#include "src/model/element_build.hpp"
#include "src/model/model.hpp"

namespace dorvek {
namespace {

constexpr double kMm = 304.8;
constexpr std::array<std::uint8_t, 4> kGrey{200, 200, 200, 255};

// `walls` authored walls 30 ft long, 10 ft high, 0.5 ft thick, 2 ft apart,
// each with `openings` doors and windows in its wall store entry.
Model drafted_walls(int walls, int openings) {
  Model m = empty_authoring_model();
  for (int k = 0; k < walls; ++k) {
    const double y = 2.0 * k;
    const ElementId id = *m.add_box_element("IFCWALL", "Wall", 0, {0, (y - 0.25) * kMm},
                                            {30 * kMm, (y + 0.25) * kMm}, 0, 10 * kMm, kGrey);
    WallLayoutRecord entry;
    entry.layout.axis = {{{0, y, 0}, {30, y, 0}}};
    entry.layout.thickness = 0.5;
    entry.layout.height = 10;
    for (int o = 0; o < openings; ++o) {
      const bool door = o % 2 == 0;
      WallOpening opening;
      opening.from = 1 + 3.5 * o;
      opening.to = opening.from + 3;
      opening.bottom = door ? 0 : 3;
      opening.top = 7;
      opening.is_door = door;
      entry.layout.openings.push_back(opening);
    }
    m.wall_bases.emplace(id, std::move(entry));
  }
  m.regenerate_wall_geometry();
  return m;
}

void BM_RegenerateDraftedWalls(benchmark::State& state) {
  const int openings = static_cast<int>(state.range(0));
  Model m = drafted_walls(10'000, openings);
  for (auto _ : state) {
    m.regenerate_wall_geometry();
    benchmark::DoNotOptimize(m.elements.size());
  }
  state.SetItemsProcessed(state.iterations() * 10'000);
  state.counters["openings_per_wall"] = openings;
  state.counters["limit_vs_no_openings"] = 3;
}
BENCHMARK(BM_RegenerateDraftedWalls)->Arg(0)->Arg(8)->Unit(benchmark::kMillisecond);

// The same with every wall's mesh built anew, as after a change to every
// layout: what a regeneration costs when it can keep no wall's mesh.
void BM_RegenerateDraftedWallsBuiltAnew(benchmark::State& state) {
  const int openings = static_cast<int>(state.range(0));
  Model m = drafted_walls(10'000, openings);
  for (auto _ : state) {
    state.PauseTiming();
    m.drafted_mesh_notes.clear();
    state.ResumeTiming();
    m.regenerate_wall_geometry();
    benchmark::DoNotOptimize(m.elements.size());
  }
  state.SetItemsProcessed(state.iterations() * 10'000);
  state.counters["openings_per_wall"] = openings;
}
BENCHMARK(BM_RegenerateDraftedWallsBuiltAnew)->Arg(0)->Arg(8)->Unit(benchmark::kMillisecond);

// The same two regenerations in turn in every iteration, timed apart: the
// counter is the time with openings over the time without (limit 3).
void BM_RegenerateWithOpeningsOverWithout(benchmark::State& state) {
  Model plain = drafted_walls(10'000, 0);
  Model cut = drafted_walls(10'000, 8);
  using Clock = std::chrono::steady_clock;
  Clock::duration without{}, with{};
  for (auto _ : state) {
    const auto start = Clock::now();
    plain.regenerate_wall_geometry();
    const auto middle = Clock::now();
    cut.regenerate_wall_geometry();
    const auto end = Clock::now();
    without += middle - start;
    with += end - middle;
    benchmark::DoNotOptimize(cut.elements.size());
  }
  state.counters["ratio"] =
      std::chrono::duration<double>(with).count() / std::chrono::duration<double>(without).count();
  state.counters["limit"] = 3;
}
BENCHMARK(BM_RegenerateWithOpeningsOverWithout)->Unit(benchmark::kMillisecond);

// 100 walls drawn as plain authored walls, cut ten times each: 1,000 steps.
void BM_UndoOpeningCutAfterLongHistory(benchmark::State& state) {
  Model m = empty_authoring_model();
  std::vector<ElementId> walls;
  for (int k = 0; k < 100; ++k) {
    const double y = 2.0 * k;
    const ElementId id = *m.add_box_element("IFCWALL", "Wall", 0, {0, (y - 0.25) * kMm},
                                            {40 * kMm, (y + 0.25) * kMm}, 0, 10 * kMm, kGrey);
    Element& wall = m.elements.at(id);
    wall.wall_line = WallLine{{0, y, 0}, {40, y, 0}, 10, 0.5};
    m.custom_elements.back().element.wall_line = wall.wall_line;
    walls.push_back(id);
  }
  const std::size_t start = m.history->undo.size();
  for (int o = 0; o < 10; ++o)
    for (std::size_t k = 0; k < walls.size(); ++k) {
      const auto cut =
          cut_drafted_opening(m, walls[k], {(2 + 3.5 * o) * kMm, 2.0 * k * kMm}, 0, {900, 2100, 0});
      if (!cut) {
        state.SkipWithError(cut.error().c_str());
        return;
      }
    }
  state.counters["history_steps"] = static_cast<double>(m.history->undo.size() - start);
  state.counters["limit_ms"] = 16;
  for (auto _ : state) {
    m.undo();
    state.PauseTiming();
    m.redo();
    state.ResumeTiming();
  }
}
BENCHMARK(BM_UndoOpeningCutAfterLongHistory)->Unit(benchmark::kMillisecond)->MinTime(0.5);

}  // namespace
}  // namespace dorvek
