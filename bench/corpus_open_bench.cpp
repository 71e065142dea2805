// Opening every corpus file into the editor model (the load job's
// load_model_file: read, walk, geometry, notes, lines, views, the model
// build), side by side with the same program built from an earlier commit,
// in one run: the limit is that today's open takes at most 1.1 times the
// earlier one ("x_previous" <= 1.1).
//
// Each side runs as a process of its own that opens the corpus once and
// prints the seconds it took (DORVEK_OPEN_CORPUS_ONCE=1), so that neither
// inherits the other's allocator or page cache state, and they alternate
// iteration by iteration so that a machine that gets busier slows both.
// The earlier program is this file built in a build of that commit, named
// by DORVEK_BENCH_PREVIOUS_OPEN; without it only today's side runs.

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <optional>
#include <string>

#include <benchmark/benchmark.h>
#include <unistd.h>

#include "quelmar/corpus/corpus.hpp"
#include "src/model/load_job.hpp"

namespace {

using namespace dorvek;

// Opens every corpus file once; the files that do not open count as read.
double open_corpus_seconds(std::size_t& opened) {
  opened = 0;
  const auto start = std::chrono::steady_clock::now();
  for (const std::filesystem::path& path : quelmar::corpus::corpus_paths()) {
    LoadProgress progress;
    LoadResult loaded = load_model_file(progress, path, path.filename().string());
    opened += loaded.has_value();
    benchmark::DoNotOptimize(loaded);
  }
  return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

// The child's side: open, print, leave before the benchmark library starts.
const bool kOnceMode = [] {
  if (std::getenv("DORVEK_OPEN_CORPUS_ONCE") == nullptr) return false;
  std::size_t opened = 0;
  const double seconds = open_corpus_seconds(opened);
  std::printf("\nopened the corpus: %.6f s, %zu files\n", seconds, opened);
  std::fflush(stdout);
  std::_Exit(0);
}();

struct Run {
  double seconds = 0;
  std::size_t opened = 0;
};

std::optional<Run> run_once(const std::string& program) {
  const std::string command = "DORVEK_OPEN_CORPUS_ONCE=1 '" + program + "'";
  std::FILE* pipe = popen(command.c_str(), "r");
  if (pipe == nullptr) return std::nullopt;
  // The load may log on the same output: the last line of ours counts.
  std::optional<Run> run;
  char line[4096];
  while (std::fgets(line, sizeof line, pipe) != nullptr) {
    Run read;
    if (std::sscanf(line, "opened the corpus: %lf s, %zu files", &read.seconds, &read.opened) == 2)
      run = read;
  }
  if (pclose(pipe) != 0) return std::nullopt;
  return run;
}

void BM_OpenCorpusBesidePrevious(benchmark::State& state) {
  const std::string self = std::filesystem::read_symlink("/proc/self/exe").string();
  const char* previous = std::getenv("DORVEK_BENCH_PREVIOUS_OPEN");
  double today = 0, before = 0;
  std::size_t files = 0, files_before = 0;
  for (auto _ : state) {
    const auto now = run_once(self);
    if (!now) {
      state.SkipWithError("today's open did not run");
      return;
    }
    state.SetIterationTime(now->seconds);
    today += now->seconds;
    files = now->opened;
    if (previous != nullptr) {
      const auto earlier = run_once(previous);
      if (!earlier) {
        state.SkipWithError("the earlier build's open did not run");
        return;
      }
      before += earlier->seconds;
      files_before = earlier->opened;
    }
  }
  const double n = static_cast<double>(state.iterations());
  state.counters["files"] = static_cast<double>(files);
  state.counters["today_ms"] = today / n * 1000;
  if (previous != nullptr && before > 0) {
    state.counters["files_previous"] = static_cast<double>(files_before);
    state.counters["previous_ms"] = before / n * 1000;
    state.counters["x_previous"] = today / before;
  }
}
BENCHMARK(BM_OpenCorpusBesidePrevious)
    ->Unit(benchmark::kMillisecond)
    ->UseManualTime()
    ->Iterations(5);

}  // namespace
