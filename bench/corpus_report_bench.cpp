// The native readers' report (levels, grids, views, sheets, walls in one
// pass per file) over every real file of the corpus, at one thread and at
// all threads of the pool. Throughput is stated per byte of stored partition
// data; the files are opened before the clock starts, and each pass reads a
// fresh opening so that no per-file cache carries over. Beside it the peak
// heap per file byte of the model open of every project, each opened in a
// process of its own as a user opens it (limit 4).

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <thread>
#include <vector>

#include <benchmark/benchmark.h>
#include <sys/resource.h>
#include <tbb/blocked_range.h>
#include <tbb/global_control.h>
#include <tbb/parallel_for.h>

#include "heap_counter.hpp"
#include "open_peak_in_child.hpp"
#include "peak_tally.hpp"
#include "quelmar/container/reader.hpp"
#include "quelmar/corpus/corpus.hpp"
#include "quelmar/native_views/file_report.hpp"
#include "quelmar/partitions/partition_scan.hpp"
#include "src/model/load_job.hpp"
#include "src/model/model_build.hpp"

namespace {

using namespace quelmar;

struct Corpus {
  std::vector<SharedBytes> files;
  std::uint64_t partition_bytes = 0;

  Corpus() {
    for (const std::string& name : corpus::corpus_files()) {
      SharedBytes bytes(corpus::read_file_bytes(corpus::corpus_file(name)));
      auto file = RvtFile::open(bytes);
      if (!file) continue;
      for (const std::string& stream : partition_stream_names(*file))
        partition_bytes += file->stream_size(stream).value_or(0);
      files.push_back(std::move(bytes));
    }
  }
};

// User and system time of the whole process so far.
double process_cpu_seconds() {
  rusage usage{};
  getrusage(RUSAGE_SELF, &usage);
  const auto seconds = [](const timeval& t) {
    return static_cast<double>(t.tv_sec) + static_cast<double>(t.tv_usec) / 1e6;
  };
  return seconds(usage.ru_utime) + seconds(usage.ru_stime);
}

const Corpus& corpus_files() {
  static const Corpus corpus;
  return corpus;
}

void BM_CorpusReport(benchmark::State& state) {
  const Corpus& corpus = corpus_files();
  if (corpus.files.empty()) {
    state.SkipWithError("no corpus files");
    return;
  }
  const auto threads = static_cast<std::size_t>(state.range(0));
  tbb::global_control limit(tbb::global_control::max_allowed_parallelism, threads);
  std::uint64_t failures = 0;
  for (auto _ : state) {
    for (const SharedBytes& bytes : corpus.files) {
      auto file = RvtFile::open(bytes);
      if (!file) continue;
      auto report = read_file_report(*file);
      if (!report) ++failures;
      benchmark::DoNotOptimize(report);
    }
  }
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * corpus.partition_bytes));
  state.counters["files"] = static_cast<double>(corpus.files.size());
  state.counters["failed_reports"] = static_cast<double>(failures) / state.iterations();
  state.counters["partition_MB"] = static_cast<double>(corpus.partition_bytes) / 1e6;
  state.counters["s_per_MB"] = benchmark::Counter(
      static_cast<double>(corpus.partition_bytes) / 1e6,
      benchmark::Counter::kIsIterationInvariantRate | benchmark::Counter::kInvert);
}

BENCHMARK(BM_CorpusReport)
    ->Arg(1)
    ->Arg(static_cast<int>(std::max(1u, std::thread::hardware_concurrency())))
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();

// The same reports with the files shared out over the pool, the largest
// first so that no large file is left to run alone at the end: how the
// corpus-wide tests and tools go through the files.
void BM_CorpusReportFilesInParallel(benchmark::State& state) {
  const Corpus& corpus = corpus_files();
  if (corpus.files.empty()) {
    state.SkipWithError("no corpus files");
    return;
  }
  std::vector<std::size_t> order(corpus.files.size());
  for (std::size_t i = 0; i < order.size(); ++i) order[i] = i;
  std::sort(order.begin(), order.end(), [&](std::size_t a, std::size_t b) {
    return corpus.files[a].size() > corpus.files[b].size();
  });
  const auto threads = static_cast<std::size_t>(state.range(0));
  tbb::global_control limit(tbb::global_control::max_allowed_parallelism, threads);
  std::atomic<std::uint64_t> failures = 0;
  // Each file's own time, for the work/span picture: the sum over the
  // files against the longest one bounds what any number of threads gets.
  std::vector<double> file_seconds(order.size(), 0.0);
  const double cpu_before = process_cpu_seconds();
  const auto wall_before = std::chrono::steady_clock::now();
  for (auto _ : state) {
    tbb::parallel_for(
        tbb::blocked_range<std::size_t>(0, order.size(), 1),
        [&](const tbb::blocked_range<std::size_t>& range) {
          for (std::size_t k = range.begin(); k != range.end(); ++k) {
            const auto start = std::chrono::steady_clock::now();
            auto file = RvtFile::open(corpus.files[order[k]]);
            if (!file) continue;
            auto report = read_file_report(*file);
            if (!report) ++failures;
            benchmark::DoNotOptimize(report);
            file_seconds[k] +=
                std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
          }
        },
        tbb::simple_partitioner());
  }
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * corpus.partition_bytes));
  state.counters["files"] = static_cast<double>(corpus.files.size());
  state.counters["failed_reports"] = static_cast<double>(failures.load()) / state.iterations();
  // How many processors the run kept busy on average: on a machine shared
  // with other work, a thread count the run could not get shows here and
  // not as a fault of the scaling.
  const double wall =
      std::chrono::duration<double>(std::chrono::steady_clock::now() - wall_before).count();
  state.counters["cpus_busy"] = wall > 0 ? (process_cpu_seconds() - cpu_before) / wall : 0;
  const auto iterations = static_cast<double>(state.iterations());
  double work = 0;
  for (double s : file_seconds) work += s;
  const double longest = *std::max_element(file_seconds.begin(), file_seconds.end());
  state.counters["work_ms"] = 1e3 * work / iterations;
  state.counters["longest_file_ms"] = 1e3 * longest / iterations;
  state.counters["work_over_longest"] = longest > 0 ? work / longest : 0;
}

// Eight threads beside one: the scaling the corpus-wide tools aim at (at
// least 5x); then every thread of the machine.
BENCHMARK(BM_CorpusReportFilesInParallel)
    ->Arg(1)
    ->Arg(8)
    ->Arg(static_cast<int>(std::max(1u, std::thread::hardware_concurrency())))
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();

// The child's side of the per-process count: one open of the file the
// parent named, counted from the read of the file on (the open holds what
// it reads of it). range(1) 0: read whole into memory first, then built
// (what the editor's open held before it read on demand, for comparison);
// 1: the editor's own open (`load_model_file`), which reads the file on
// demand, a page at a time, as the build asks.
void BM_OpenPeakHeapInThisProcess(benchmark::State& state) {
  const char* named = std::getenv(bench_heap::kChildFileVariable);
  if (named == nullptr || *named == '\0')
    return state.SkipWithError("run by BM_CorpusOpenPeakHeapPerProcess, one file a process");
  tbb::global_control threads(tbb::global_control::max_allowed_parallelism,
                              static_cast<std::size_t>(state.range(0)));
  const bool on_demand = state.range(1) != 0;
  const std::filesystem::path path(named);
  bench_heap::ChildPeak figures;
  for (auto _ : state) {
    figures.peak_bytes = bench_heap::peak_during([&] {
      std::error_code unknown;
      figures.file_bytes = std::filesystem::file_size(path, unknown);
      if (on_demand) {
        dorvek::LoadProgress progress;
        auto loaded = dorvek::load_model_file(progress, path, path.filename().string());
        figures.elements = loaded ? loaded->model.elements.size() : 0;
        return;
      }
      const SharedBytes bytes(corpus::read_file_bytes(path));
      auto built = dorvek::build_model_from_rvt(bytes, path.filename().string(), true, {});
      figures.elements = built ? built->first.elements.size() : 0;
    });
  }
  if (!bench_heap::write_child_peak(figures)) state.SkipWithError("the parent's pipe is gone");
  state.counters["peak_heap_per_file_byte"] = figures.per_file_byte();
  state.SetLabel(path.filename().string());
}
BENCHMARK(BM_OpenPeakHeapInThisProcess)
    ->ArgsProduct({{1, 8}, {0, 1}})
    ->Iterations(1)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();

// The peak heap per file byte of the model open of every project, each in
// a fresh process, printed per file; the files over the limit of 4 counted
// ("files_over_limit") and the worst named. range(1) as the child's: the
// file read whole first (the open as it was), or the editor's open, read on
// demand (the figure the limit is for).
// One pass is the whole corpus.
void BM_CorpusOpenPeakHeapPerProcess(benchmark::State& state) {
  const int threads = static_cast<int>(state.range(0));
  const bool on_demand = state.range(1) != 0;
  const char* reading = on_demand ? "the editor's open, read on demand" : "read whole";
  bench_heap::PeakTally tally;
  std::size_t failed = 0;
  for (auto _ : state) {
    for (const std::string& name : corpus::project_files()) {
      const auto peak =
          bench_heap::open_peak_in_child(corpus::corpus_file(name), threads, on_demand);
      if (!peak) {
        ++failed;
        std::printf("%s: no figures at %d threads, %s: %s\n", name.c_str(), threads, reading,
                    peak.error().c_str());
        continue;
      }
      const double per_byte = peak->per_file_byte();
      tally.add(name, per_byte);
      std::printf("%s: peak heap per file byte %.2f at %d threads, %s (%llu elements)\n",
                  name.c_str(), per_byte, threads, reading,
                  static_cast<unsigned long long>(peak->elements));
    }
  }
  std::fflush(stdout);
  tally.report(state);
  state.counters["failed_children"] = static_cast<double>(failed);
}
BENCHMARK(BM_CorpusOpenPeakHeapPerProcess)
    ->ArgsProduct({{1, 8}, {0, 1}})
    ->Iterations(1)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();

}  // namespace
