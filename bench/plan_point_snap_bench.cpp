// One plan point snap (Model::snap_plan_point: the faces of the level's
// straight walls, then its grid axes) as the plan tools run it on every
// cursor move, on the largest corpus project (the one with the most
// elements: the largest files by bytes are template-derived projects whose
// element table is nearly empty) and on the one with the most straight
// walls on a level, beside the limit of 1 ms a query ("limit_us" = 1000). The cursor points are drawn at random over the
// level's walls and grid lines, with a tolerance of 300 mm.

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <map>
#include <random>
#include <vector>

#include <benchmark/benchmark.h>

#include "quelmar/corpus/corpus.hpp"
#include "src/model/model.hpp"

namespace {

using namespace dorvek;
namespace fs = std::filesystem;

struct Project {
  Model model;
  std::size_t level_index = 0;  // the level with the most straight walls
  std::size_t walls = 0;
  std::vector<PlanPoint> cursor;
};

// The level with the most straight walls and cursor points over them.
void prepare(Project& p) {
  std::map<ElementId, std::size_t> walls_on;
  double lo[2] = {1e300, 1e300}, hi[2] = {-1e300, -1e300};
  for (const auto& [id, e] : p.model.elements) {
    if (!e.wall_line) continue;
    if (const Level* level = p.model.level_of_element(e)) ++walls_on[level->id];
    for (const auto& end : {e.wall_line->start, e.wall_line->end})
      for (int k = 0; k < 2; ++k) {
        lo[k] = std::min(lo[k], end[k] * 304.8);
        hi[k] = std::max(hi[k], end[k] * 304.8);
      }
  }
  for (std::size_t i = 0; i < p.model.levels.size(); ++i)
    if (const auto it = walls_on.find(p.model.levels[i].id);
        it != walls_on.end() && it->second > p.walls) {
      p.level_index = i;
      p.walls = it->second;
    }
  if (!(lo[0] <= hi[0])) lo[0] = lo[1] = -10000, hi[0] = hi[1] = 10000;
  std::mt19937_64 random(32);
  std::uniform_real_distribution<double> x(lo[0] - 1000, hi[0] + 1000), y(lo[1] - 1000, hi[1] + 1000);
  for (int i = 0; i < 4096; ++i) p.cursor.push_back({x(random), y(random)});
}

// [0]: the corpus project with the most elements; [1]: the one with the
// most straight walls on one level.
const std::vector<Project>& projects() {
  static const std::vector<Project> built = [] {
    std::vector<Project> out(2);
    for (const fs::path& path : quelmar::corpus::corpus_paths()) {
      if (path.extension() != ".rvt") continue;
      auto model =
          Model::from_rvt_bytes(quelmar::corpus::read_file_bytes(path), path.filename().string());
      if (!model) continue;
      Project p;
      p.model = std::move(model->first);
      prepare(p);
      if (p.model.elements.size() > out[0].model.elements.size()) out[0] = p;
      if (p.walls > out[1].walls) out[1] = std::move(p);
    }
    for (const Project& p : out)
      std::fprintf(stderr, "%s: %zu elements, %zu straight walls on level %zu\n",
                   p.model.name.c_str(), p.model.elements.size(), p.walls, p.level_index);
    return out;
  }();
  return built;
}

void BM_SnapPlanPoint(benchmark::State& state) {
  const Project& p = projects().at(static_cast<std::size_t>(state.range(0)));
  if (p.model.levels.empty()) return state.SkipWithError("no corpus project with levels");
  state.SetLabel(p.model.name);
  const std::set<ElementId> excluded;
  std::size_t i = 0, snapped = 0;
  for (auto _ : state) {
    const PlanPoint at = p.cursor[i++ % p.cursor.size()];
    const PlanSnapResult r = p.model.snap_plan_point(p.level_index, at, at, 300, excluded);
    snapped += !std::holds_alternative<PointWitness>(r.witness) || r.from_grid;
    benchmark::DoNotOptimize(r);
  }
  state.counters["elements"] = static_cast<double>(p.model.elements.size());
  state.counters["walls"] = static_cast<double>(p.walls);
  state.counters["grids"] = static_cast<double>(p.model.grids.size());
  state.counters["snapped_pct"] = 100.0 * snapped / std::max<std::size_t>(i, 1);
  state.counters["limit_us"] = 1000;
}
BENCHMARK(BM_SnapPlanPoint)->DenseRange(0, 1)->Unit(benchmark::kMicrosecond);

}  // namespace
