// The editor-state fingerprint of the richest corpus project beside the time
// to open that project into the editor model: the bridge takes the
// fingerprint before and after every preflight, so it must stay a small
// fraction of an open ("fingerprint_share" <= 0.05). Beside it, the model
// snapshot's value of the same model: written once per element straight into
// one buffer, it should cost a small part of the open it saves.

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <filesystem>
#include <optional>
#include <vector>

#include <benchmark/benchmark.h>

#include "quelmar/corpus/corpus.hpp"
#include "richest_projects.hpp"
#include "src/model/model_build.hpp"
#include "src/model/model_record_codecs.hpp"
#include "src/model/project_data/editor_state_fingerprint.hpp"
#include "src/model/snapshot/model_state.hpp"

namespace {

using namespace dorvek;

using quelmar::bench::richest_project;

struct OpenedProject {
  Model model;
  double open_ms = 0;
  std::string label;
};

// Opened once, with the time the open took.
const OpenedProject* opened(std::string& error) {
  static std::optional<OpenedProject> project;
  static std::string failure;
  if (!project && failure.empty()) {
    const auto path = richest_project();
    if (path.empty()) {
      failure = "no corpus project";
    } else {
      const auto bytes = quelmar::corpus::read_file_bytes(path);
      const auto start = std::chrono::steady_clock::now();
      auto built =
          build_model_from_rvt(quelmar::SharedBytes(bytes), path.filename().string(), true, {});
      const auto end = std::chrono::steady_clock::now();
      if (!built) {
        failure = built.error();
      } else {
        project.emplace(OpenedProject{
            std::move(built->first), std::chrono::duration<double, std::milli>(end - start).count(),
            path.filename().string()});
      }
    }
  }
  error = failure;
  return project ? &*project : nullptr;
}

void BM_EditorStateFingerprint(benchmark::State& state) {
  std::string error;
  const OpenedProject* project = opened(error);
  if (!project) return state.SkipWithError(error.c_str());
  double total_ms = 0;
  for (auto _ : state) {
    const auto start = std::chrono::steady_clock::now();
    auto fingerprint = fingerprint_editor_state(project->model);
    total_ms +=
        std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count();
    if (!fingerprint) return state.SkipWithError(fingerprint.error().c_str());
    benchmark::DoNotOptimize(fingerprint);
  }
  const double mean_ms =
      total_ms / static_cast<double>(std::max<std::int64_t>(state.iterations(), 1));
  state.counters["open_ms"] = project->open_ms;
  state.counters["fingerprint_ms"] = mean_ms;
  state.counters["fingerprint_share"] = project->open_ms > 0 ? mean_ms / project->open_ms : 0;
  state.counters["fingerprint_share_limit"] = 0.05;
  state.SetLabel(project->label);
}
BENCHMARK(BM_EditorStateFingerprint)->Unit(benchmark::kMicrosecond)->UseRealTime();

void BM_ModelStateValue(benchmark::State& state) {
  std::string error;
  const OpenedProject* project = opened(error);
  if (!project) return state.SkipWithError(error.c_str());
  std::vector<std::uint8_t> bytes;
  double total_ms = 0;
  for (auto _ : state) {
    bytes.clear();
    const auto start = std::chrono::steady_clock::now();
    auto written = snapshot::write_model_state_value(project->model, ReadStats{}, bytes);
    total_ms +=
        std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count();
    if (!written) return state.SkipWithError(written.error().c_str());
    benchmark::DoNotOptimize(bytes.data());
  }
  const double mean_ms =
      total_ms / static_cast<double>(std::max<std::int64_t>(state.iterations(), 1));
  state.counters["open_ms"] = project->open_ms;
  state.counters["state_ms"] = mean_ms;
  state.counters["state_bytes"] = static_cast<double>(bytes.size());
  state.counters["state_share"] = project->open_ms > 0 ? mean_ms / project->open_ms : 0;
  state.SetLabel(project->label);
}
BENCHMARK(BM_ModelStateValue)->Unit(benchmark::kMicrosecond)->UseRealTime();

}  // namespace
