// Inserting another Revit file's geometry (the file read into a model of
// its own, then its triangles copied into the open model) against opening
// that file alone, side by side, on the corpus project with the most
// triangles. The limit: the insert takes at most 1.3 times the open.
//
//   BM_OpenMostTriangles    load_model_file of the project
//   BM_InsertMostTriangles  the same load, then import_rvt_geometry into a
//                           copy of a small project; `x_open` is the time
//                           over the open's (the limit 1.3)

#include <algorithm>
#include <chrono>
#include <optional>
#include <string>
#include <vector>

#include <benchmark/benchmark.h>

#include "quelmar/corpus/corpus.hpp"
#include "src/model/load_job.hpp"
#include "src/model/model.hpp"
#include "src/model/native_mesh.hpp"

namespace {

using namespace dorvek;

constexpr const char* kSmallProject = "2019_walls-tutorial.rvt";

std::optional<Model> open(const std::string& name) {
  LoadProgress progress;
  LoadResult loaded = load_model_file(progress, quelmar::corpus::corpus_file(name), name);
  if (!loaded) return std::nullopt;
  return std::move(loaded->model);
}

std::size_t triangles_of(const Model& model) {
  std::size_t n = 0;
  for (const auto& [id, element] : model.elements)
    if (!element.parts.empty())
      if (const auto mesh = native_mesh_for_element(model, element)) n += mesh->triangles.size();
  return n;
}

// The project with the most triangles, found once before anything is timed.
const std::string& most_triangles() {
  static const std::string name = [] {
    std::string best;
    std::size_t most = 0;
    for (const std::string& file : quelmar::corpus::corpus_files()) {
      if (!file.ends_with(".rvt")) continue;
      if (const auto model = open(file))
        if (const std::size_t n = triangles_of(*model); n > most) most = n, best = file;
    }
    return best;
  }();
  return name;
}

double open_seconds = 0;

void BM_OpenMostTriangles(benchmark::State& state) {
  const std::string& name = most_triangles();
  double total = 0;
  for (auto _ : state) {
    const auto start = std::chrono::steady_clock::now();
    auto model = open(name);
    total += std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    if (!model) state.SkipWithError("the project does not open");
    benchmark::DoNotOptimize(model);
  }
  open_seconds = total / static_cast<double>(state.iterations());
  state.SetLabel(name);
}
BENCHMARK(BM_OpenMostTriangles)->Unit(benchmark::kMillisecond)->MinTime(2.0)->UseRealTime();

void BM_InsertMostTriangles(benchmark::State& state) {
  const std::string& name = most_triangles();
  const std::optional<Model> small = open(kSmallProject);
  if (!small) {
    state.SkipWithError("the small project does not open");
    return;
  }
  double total = 0;
  std::size_t added = 0;
  for (auto _ : state) {
    state.PauseTiming();
    Model target = *small;
    state.ResumeTiming();
    const auto start = std::chrono::steady_clock::now();
    const auto source = open(name);
    if (!source) {
      state.SkipWithError("the project does not open");
      break;
    }
    const auto inserted = target.import_rvt_geometry(*source);
    total += std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    if (!inserted) {
      state.SkipWithError("the insert was refused");
      break;
    }
    added = *inserted;
    state.PauseTiming();
    target = Model{};
    state.ResumeTiming();
  }
  const double seconds = total / static_cast<double>(std::max<std::int64_t>(state.iterations(), 1));
  state.counters["elements"] = static_cast<double>(added);
  if (open_seconds > 0) state.counters["x_open"] = seconds / open_seconds;
  state.SetLabel(name);
}
BENCHMARK(BM_InsertMostTriangles)->Unit(benchmark::kMillisecond)->MinTime(2.0)->UseRealTime();

}  // namespace
