// The mesh exports of every corpus project beside opening them: one run opens
// all projects into the editor model (`BM_OpenAllProjects`), the others write
// GLB, STL and OBJ of the same opened models. Limit: writing the GLB of all
// projects takes at most half the time of opening them (`share_of_open` <= 0.5
// in the GLB run, against the open time measured once in its set-up).

#include <chrono>
#include <cstdint>
#include <string>
#include <vector>

#include <benchmark/benchmark.h>

#include "quelmar/corpus/corpus.hpp"
#include "src/export/model_files/model_files.hpp"
#include "src/model/load_job.hpp"
#include "src/model/model.hpp"

namespace {

using dorvek::ExportFormat;

struct Opened {
  std::vector<dorvek::LoadedModel> models;
  double open_seconds = 0;
};

std::vector<std::filesystem::path> projects() {
  std::vector<std::filesystem::path> out;
  for (const std::string& name : quelmar::corpus::corpus_files()) {
    if (name.ends_with(".rvt")) out.push_back(quelmar::corpus::corpus_file(name));
  }
  return out;
}

double open_all(std::vector<dorvek::LoadedModel>* keep) {
  const auto start = std::chrono::steady_clock::now();
  for (const auto& path : projects()) {
    dorvek::LoadProgress progress;
    auto loaded = dorvek::load_model_file(progress, path, path.filename().string());
    if (loaded && keep) keep->push_back(std::move(*loaded));
  }
  return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

const Opened& opened() {
  static const Opened all = [] {
    Opened o;
    o.open_seconds = open_all(&o.models);
    return o;
  }();
  return all;
}

void BM_OpenAllProjects(benchmark::State& state) {
  for (auto _ : state) benchmark::DoNotOptimize(open_all(nullptr));
}
BENCHMARK(BM_OpenAllProjects)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(2);

// `passes` writes of every project per iteration keep each timed iteration
// above 50 ms of work; the share is that of one pass.
void write_all(benchmark::State& state, ExportFormat format, int passes) {
  const Opened& all = opened();
  std::uint64_t bytes = 0;
  double seconds = 0;
  for (auto _ : state) {
    const auto start = std::chrono::steady_clock::now();
    for (int pass = 0; pass < passes; ++pass) {
      for (const auto& loaded : all.models) {
        auto file = dorvek::write_model_file(loaded.model, format);
        if (file) bytes += file->size();
        benchmark::DoNotOptimize(file);
      }
    }
    seconds += std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
  }
  state.SetBytesProcessed(static_cast<std::int64_t>(bytes));
  state.counters["projects"] = static_cast<double>(all.models.size());
  state.counters["open_ms"] = all.open_seconds * 1000;
  state.counters["share_of_open"] =
      seconds / static_cast<double>(state.iterations() * passes) / all.open_seconds;
}

void BM_GlbAllProjects(benchmark::State& state) { write_all(state, ExportFormat::Glb, 1); }
void BM_StlAllProjects(benchmark::State& state) { write_all(state, ExportFormat::Stl, 6); }
void BM_ObjAllProjects(benchmark::State& state) { write_all(state, ExportFormat::Obj, 2); }
BENCHMARK(BM_GlbAllProjects)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_StlAllProjects)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_ObjAllProjects)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace
