// Placed objects and rooms against their limits:
// - 10,000 concrete columns placed in one batch, side by side with
//   add_box_element making 10,000 boxes of the same triangle count (limit:
//   twice as long), and the scene rebuild after each (limit: 1.2 times);
// - one room click on the corpus plan with the most walls, at its largest
//   room, repeated for at least 50 ms (limit: 16 ms a click, one frame):
//   the model copy that keeps every click on the same plan is made outside
//   the timing; and a click on a room as large as the raster takes, the
//   most a click can cost.

#include <cstdio>
#include <map>
#include <memory>
#include <string>

#include <benchmark/benchmark.h>

#include "bench/empty_authoring_model.hpp"
#include "bench/richest_projects.hpp"
#include "quelmar/corpus/corpus.hpp"
#include "quelmar/grep_mesh/model_geometry.hpp"
#include "src/model/model.hpp"

namespace dorvek {
namespace {

constexpr double kMm = 304.8;
constexpr int kObjects = 10'000;
constexpr std::array<std::uint8_t, 4> kGrey{200, 200, 200, 255};

PlanPoint spot(int k) { return {600.0 * (k % 100), 600.0 * (k / 100)}; }

void place_columns(Model& m) {
  for (int k = 0; k < kObjects; ++k)
    benchmark::DoNotOptimize(m.place_column(0, spot(k), 0, 400, 400, 3000, 1));
}

void add_boxes(Model& m) {
  for (int k = 0; k < kObjects; ++k) {
    const PlanPoint p = spot(k);
    benchmark::DoNotOptimize(m.add_box_element("IFCCOLUMN", "Box", 0, {p[0] - 200, p[1] - 200},
                                               {p[0] + 200, p[1] + 200}, 0, 3000, kGrey));
  }
}

void BM_Place10000Columns(benchmark::State& state) {
  for (auto _ : state) {
    state.PauseTiming();
    Model m = empty_authoring_model();
    state.ResumeTiming();
    place_columns(m);
  }
}
BENCHMARK(BM_Place10000Columns)->Unit(benchmark::kMillisecond)->MinTime(0.5);

void BM_Add10000Boxes(benchmark::State& state) {
  for (auto _ : state) {
    state.PauseTiming();
    Model m = empty_authoring_model();
    state.ResumeTiming();
    add_boxes(m);
  }
}
BENCHMARK(BM_Add10000Boxes)->Unit(benchmark::kMillisecond)->MinTime(0.5);

void BM_RebuildAfter10000Columns(benchmark::State& state) {
  Model m = empty_authoring_model();
  place_columns(m);
  for (auto _ : state) m.regenerate_wall_geometry();
}
BENCHMARK(BM_RebuildAfter10000Columns)->Unit(benchmark::kMillisecond)->MinTime(0.5);

void BM_RebuildAfter10000Boxes(benchmark::State& state) {
  Model m = empty_authoring_model();
  add_boxes(m);
  for (auto _ : state) m.regenerate_wall_geometry();
}
BENCHMARK(BM_RebuildAfter10000Boxes)->Unit(benchmark::kMillisecond)->MinTime(0.5);

// The corpus project with the most walls, on the level that holds most of
// them, clicked where the largest room is found: of a 24 × 24 grid of
// points over the walls' extent, the one whose room fills the most cells
// (the fill and the outline walk grow with the room; a click that finds
// none stands in only when no point does).
void BM_RoomClickOnThePlanWithTheMostWalls(benchmark::State& state) {
  const auto& projects = quelmar::bench::projects_by_content();
  const quelmar::bench::ProjectContent* most = nullptr;
  for (const quelmar::bench::ProjectContent& p : projects)
    if (most == nullptr || p.walls > most->walls) most = &p;
  if (most == nullptr) {
    state.SkipWithError("no corpus project extracts");
    return;
  }
  auto opened = Model::from_rvt_bytes(quelmar::corpus::read_file_bytes(most->path),
                                      most->path.filename().string());
  if (!opened) {
    state.SkipWithError(opened.error().c_str());
    return;
  }
  const Model& model = opened->first;
  double lo[2] = {1e300, 1e300}, hi[2] = {-1e300, -1e300};
  std::size_t walls = 0;
  std::map<std::size_t, std::size_t> walls_by_level;
  for (const auto& [id, e] : model.elements)
    if (e.wall_line) {
      ++walls;
      for (std::size_t i = 0; i < model.levels.size(); ++i)
        if (e.level && model.levels[i].id == *e.level) ++walls_by_level[i];
      for (int k = 0; k < 2; ++k) {
        lo[k] = std::min({lo[k], e.wall_line->start[k], e.wall_line->end[k]});
        hi[k] = std::max({hi[k], e.wall_line->start[k], e.wall_line->end[k]});
      }
    }
  std::size_t level = 0;
  for (const auto& [index, count] : walls_by_level)
    if (count > walls_by_level[level]) level = index;
  constexpr int kGrid = 24;
  PlanPoint click{(lo[0] + hi[0]) / 2 * kMm + 37, (lo[1] + hi[1]) / 2 * kMm + 41};
  double largest = 0;
  for (int i = 0; i < kGrid; ++i)
    for (int j = 0; j < kGrid; ++j) {
      const PlanPoint p{(lo[0] + (hi[0] - lo[0]) * (i + 0.5) / kGrid) * kMm,
                        (lo[1] + (hi[1] - lo[1]) * (j + 0.5) / kGrid) * kMm};
      Model trial = model;
      if (const auto room = trial.place_room_at_point(level, p, "", 3000);
          room && room->area_m2 > largest) {
        largest = room->area_m2;
        click = p;
      }
    }
  std::size_t found = 0;
  for (auto _ : state) {
    state.PauseTiming();
    Model m = model;
    state.ResumeTiming();
    found += m.place_room_at_point(level, click, "", 3000).has_value();
  }
  state.SetLabel(most->path.filename().string() + ", " + std::to_string(walls) + " walls");
  state.counters["found"] = static_cast<double>(found) / static_cast<double>(state.iterations());
  state.counters["room_m2"] = largest;
}
BENCHMARK(BM_RoomClickOnThePlanWithTheMostWalls)->Unit(benchmark::kMillisecond)->MinTime(0.05);

// The most a click can cost: a square room whose walls lie just inside the
// raster's reach, so that the fill takes nearly all of its 19,600 cells and
// the outline walks its longest loop.
void BM_RoomClickFillingTheRaster(benchmark::State& state) {
  Model model = empty_authoring_model();
  constexpr double kHalf = 10'900;  // the raster reaches 11,200 mm from the click
  const PlanPoint corners[] = {{-kHalf, -kHalf}, {kHalf, -kHalf}, {kHalf, kHalf}, {-kHalf, kHalf}};
  for (int k = 0; k < 4; ++k) {
    const PlanPoint a = corners[k], b = corners[(k + 1) % 4];
    Element e;
    e.id = 101 + k;
    e.ifc = "IFCWALL";
    e.level = 1;
    e.wall_line =
        WallLine{{a[0] / kMm, a[1] / kMm, 0}, {b[0] / kMm, b[1] / kMm, 0}, 3000 / kMm, 200 / kMm};
    e.lo = {std::min(a[0], b[0]) / kMm, std::min(a[1], b[1]) / kMm, 0};
    e.hi = {std::max(a[0], b[0]) / kMm, std::max(a[1], b[1]) / kMm, 3000 / kMm};
    model.elements[e.id] = e;
  }
  double area = 0;
  std::size_t found = 0;
  for (auto _ : state) {
    state.PauseTiming();
    Model m = model;
    state.ResumeTiming();
    const auto room = m.place_room_at_point(0, {37, 41}, "", 3000);
    found += room.has_value();
    if (room) area = room->area_m2;
  }
  state.counters["found"] = static_cast<double>(found) / static_cast<double>(state.iterations());
  state.counters["room_m2"] = area;
}
BENCHMARK(BM_RoomClickFillingTheRaster)->Unit(benchmark::kMillisecond)->MinTime(0.05);

}  // namespace
}  // namespace dorvek
