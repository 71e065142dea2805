// Inserting another Revit file's geometry (the file read into a model of
// its own, then its triangles copied into the open model) against opening
// that file alone, side by side, on two corpus projects: the one with the
// most triangles and the one with the most elements that have triangles
// (the first holds its triangles in a few large meshes, the second in many
// small ones, where the per-element work shows). The limit: the insert
// takes at most 1.3 times the open.
//
//   BM_OpenSource/0|1    load_model_file of the project (0: most triangles,
//                        1: most elements with triangles)
//   BM_InsertSource/0|1  the same load, then import_rvt_geometry into a
//                        copy of a small project; `x_open` is the time over
//                        the open's (the limit 1.3), `triangles` and
//                        `elements` what the source holds and adds

#include <algorithm>
#include <array>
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

struct Content {
  std::size_t triangles = 0;
  std::size_t elements = 0;  // elements with triangles
};

Content content_of(const Model& model) {
  Content c;
  for (const auto& [id, element] : model.elements)
    if (!element.parts.empty())
      if (const auto mesh = native_mesh_for_element(model, element);
          mesh && !mesh->triangles.empty()) {
        c.triangles += mesh->triangles.size();
        ++c.elements;
      }
  return c;
}

struct Source {
  std::string name;
  Content content;
};

// The two projects, found once before anything is timed.
const Source& source(std::int64_t which) {
  static const std::array<Source, 2> sources = [] {
    std::array<Source, 2> best;
    for (const std::string& file : quelmar::corpus::corpus_files()) {
      if (!file.ends_with(".rvt")) continue;
      const auto model = open(file);
      if (!model) continue;
      const Content c = content_of(*model);
      if (c.triangles > best[0].content.triangles) best[0] = {file, c};
      if (c.elements > best[1].content.elements) best[1] = {file, c};
    }
    return best;
  }();
  return sources[static_cast<std::size_t>(which)];
}

std::array<double, 2> open_seconds{};

void label(benchmark::State& state, const Source& s) {
  state.counters["triangles"] = static_cast<double>(s.content.triangles);
  state.counters["elements"] = static_cast<double>(s.content.elements);
  state.SetLabel(s.name);
}

void BM_OpenSource(benchmark::State& state) {
  const Source& s = source(state.range(0));
  double total = 0;
  for (auto _ : state) {
    const auto start = std::chrono::steady_clock::now();
    auto model = open(s.name);
    total += std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    if (!model) state.SkipWithError("the project does not open");
    benchmark::DoNotOptimize(model);
  }
  open_seconds[static_cast<std::size_t>(state.range(0))] =
      total / static_cast<double>(state.iterations());
  label(state, s);
}
BENCHMARK(BM_OpenSource)
    ->Arg(0)
    ->Arg(1)
    ->Unit(benchmark::kMillisecond)
    ->MinTime(2.0)
    ->UseRealTime();

void BM_InsertSource(benchmark::State& state) {
  const Source& s = source(state.range(0));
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
    const auto read = open(s.name);
    if (!read) {
      state.SkipWithError("the project does not open");
      break;
    }
    const auto inserted = target.import_rvt_geometry(*read);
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
  label(state, s);
  state.counters["added"] = static_cast<double>(added);
  if (const double open = open_seconds[static_cast<std::size_t>(state.range(0))]; open > 0)
    state.counters["x_open"] = seconds / open;
}
BENCHMARK(BM_InsertSource)
    ->Arg(0)
    ->Arg(1)
    ->Unit(benchmark::kMillisecond)
    ->MinTime(2.0)
    ->UseRealTime();

}  // namespace
