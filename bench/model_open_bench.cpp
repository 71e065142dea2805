// Opening the richest corpus projects (by placed elements, walls and
// triangles) into the editor model, at 1 and 8 threads, with the time of
// every stage: open (compound file, tables), scan and geometry, building
// model, and the model build itself (catalogue and element records). Beside
// each the floor of the open at the same thread count (`floor_ms`: reading
// the file, walking its streams and inflating every partition frame with
// libdeflate, bench/open_floor.hpp) and the open's multiple of it
// (`x_floor`, limit 3). Beside it the limits: the model build may add at most
// 20% to geometry plus conversion ("build_share" <= 0.20), and peak memory
// must stay within 4x the file size ("peak_heap_per_file_byte" <= 4: the
// most heap the build held at once beyond what was live before it, counted
// by this program's operator new; "peak_rss_per_file_byte" is the
// process's resident high-water mark beyond its mark before the benchmark,
// which thread stacks and allocator arenas also raise, and is only
// meaningful for the first benchmark of a process: run one per process with
// --benchmark_filter). The peak of each stage ("peak_open", "peak_walk",
// "peak_model") shows where it is reached and "kept_heap" what the built
// model holds afterwards; the load job's own path adds the reading of the
// file ("read_ms"). "longest_progress_gap_ms" is the longest stretch of the
// open without a rise of its progress (the bar the window shows; limit 1000
// ms; where it lies is named by the progress before and after it). The grown project is the richest
// project that grows, grown to 300 MB by our own copy edits of its walls and placed instances
// (round after round, the same file at any load): an open of seconds whose records all decode,
// where an open of a real project is milliseconds. Element lookup by id runs on ordered maps of
// growing size: its time per lookup must grow with log n, beside a linear scan of the same
// elements.

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <optional>
#include <string>
#include <vector>

#include <benchmark/benchmark.h>
#include <sys/resource.h>
#include <tbb/global_control.h>

#include "bench/grown_by_copies.hpp"
#include "heap_counter.hpp"
#include "kept_census.hpp"
#include "open_floor.hpp"
#include "peak_tally.hpp"
#include "quelmar/base/file_bytes.hpp"
#include "quelmar/container/progress.hpp"
#include "quelmar/corpus/corpus.hpp"
#include "richest_projects.hpp"
#include "src/model/load_job.hpp"
#include "src/model/model_build.hpp"

namespace {

using namespace dorvek;

// How many of the richest projects are measured.
constexpr int kRichestProjects = 3;

// The rank-th richest project, or for rank 0 the file DORVEK_BENCH_PROJECT
// names (to measure another project).
std::filesystem::path ranked_project(std::int64_t rank) {
  if (const char* named = std::getenv("DORVEK_BENCH_PROJECT"); named && rank == 0) return named;
  const auto projects = quelmar::bench::richest_projects(kRichestProjects);
  return rank < static_cast<std::int64_t>(projects.size()) ? projects[rank]
                                                           : std::filesystem::path();
}

// The floor's fastest of a few passes, in milliseconds, at the thread limit
// in force: of five, or of two on a file whose one pass takes seconds.
double floor_ms(const std::filesystem::path& path, quelmar::bench::OpenFloor& floor) {
  double best = 1e300;
  const int passes = std::filesystem::file_size(path) > (std::uintmax_t{64} << 20) ? 2 : 5;
  for (int pass = 0; pass < passes; ++pass) {
    const auto start = std::chrono::steady_clock::now();
    floor = quelmar::bench::open_floor(path);
    best = std::min(
        best, std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start)
                  .count());
  }
  return best;
}

// Every allocation of the process from here on is counted: the stages'
// peaks and what the built model keeps are read from the live bytes.
const bool kCountsEveryAllocation = (bench_heap::count_from_now(), true);

double peak_rss_bytes() {
  rusage usage{};
  getrusage(RUSAGE_SELF, &usage);
  return static_cast<double>(usage.ru_maxrss) * 1024.0;
}

// Where an open takes the file's bytes from: a copy of the whole file made
// in memory before the build, or the path, read on demand by the build as
// the window's load job reads a Revit file (the pages the build asks for,
// on the threads that ask, and no second copy of the file beside the model).
enum class OpenFrom { Memory, Path };

// The mean time of one open, in milliseconds; 0 when it was skipped.
double open_project(benchmark::State& state, const std::filesystem::path& path,
                    std::int64_t threads_arg, OpenFrom from = OpenFrom::Memory) {
  if (path.empty() || !std::filesystem::exists(path)) {
    state.SkipWithError("no corpus project");
    return 0;
  }
  tbb::global_control threads(tbb::global_control::max_allowed_parallelism,
                              static_cast<std::size_t>(threads_arg));
  // From the path, each open reads the file itself: no copy is made before.
  const auto bytes = from == OpenFrom::Memory ? quelmar::corpus::read_file_bytes(path)
                                              : std::vector<std::uint8_t>();
  const std::uint64_t file_bytes = std::filesystem::file_size(path);
  const double rss_before = peak_rss_bytes();
  double peak_heap = 0;
  double kept_heap = 0;              // what the built model holds once the build is over
  double stage_peak[3] = {0, 0, 0};  // tables, walk and building model, model build
  BuildStageTimes total{};
  std::uint64_t runs = 0;
  std::size_t elements = 0;
  double open_ms_total = 0;
  double close_ms_total = 0;
  double longest_gap_ms = 0;
  int gap_from = 0, gap_to = 0;  // the progress before and after it (100: the open's end)
  // One open, its stage times added to the totals; with `counted` its heap
  // taken too. The build reports 12 once the tables are read, 84 once the
  // walk over the partitions and the building model are done, and then
  // climbs through the model's own stages: the peak of each span is taken
  // at the report that ends it.
  const auto open_once = [&](bool counted) -> bool {
    BuildStageTimes stages;
    const std::int64_t live_before = bench_heap::live_bytes();
    bench_heap::reset_peak();
    // The copy in memory is made before the clock starts, as a caller that
    // holds the file's bytes already hands them over: timing it timed a copy
    // of the whole file (a third of a second on the grown project) that no
    // open makes. Its heap still counts in the peak, as the bytes the open
    // holds. From the path, reading the file is the open's own work.
    std::optional<quelmar::SharedBytes> held;
    if (from == OpenFrom::Memory) held.emplace(bytes);
    const auto started = std::chrono::steady_clock::now();
    std::int64_t stage_peaks[3] = {0, 0, 0};
    auto last_rise = started;
    int last_percent = 0;
    const auto note_gap = [&](int percent) {
      const auto now = std::chrono::steady_clock::now();
      const double gap = std::chrono::duration<double, std::milli>(now - last_rise).count();
      if (!counted && gap > longest_gap_ms) {
        longest_gap_ms = gap;
        gap_from = last_percent;
        gap_to = percent;
      }
      last_rise = now;
      last_percent = percent;
    };
    auto previous = quelmar::swap_progress_sink([&](std::uint8_t percent) {
      note_gap(percent);
      const int stage = percent <= 12 ? 0 : percent <= 84 ? 1 : 2;
      stage_peaks[stage] = std::max(stage_peaks[stage], bench_heap::peak_bytes() - live_before);
      bench_heap::reset_peak();
    });
    auto source = from == OpenFrom::Path
                      ? quelmar::read_file_on_demand(path.string(), file_bytes)
                      : quelmar::RvtResult<quelmar::SharedBytes>(std::move(*held));
    if (!source) {
      quelmar::set_progress_sink(std::move(previous));
      state.SkipWithError(source.error().display().c_str());
      return false;
    }
    auto built =
        build_model_from_rvt(std::move(*source), path.filename().string(), true, {{}, &stages});
    const double ms =
        std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - started)
            .count();
    note_gap(100);
    stage_peaks[2] = std::max(stage_peaks[2], bench_heap::peak_bytes() - live_before);
    quelmar::set_progress_sink(std::move(previous));
    if (!built) {
      state.SkipWithError(built.error().c_str());
      return false;
    }
    if (counted) {
      peak_heap =
          static_cast<double>(*std::max_element(std::begin(stage_peaks), std::end(stage_peaks)));
      for (int k = 0; k < 3; ++k) stage_peak[k] = static_cast<double>(stage_peaks[k]);
      kept_heap = static_cast<double>(bench_heap::live_bytes() - live_before);
      elements = built->first.elements.size();
      return true;
    }
    open_ms_total += ms;
    total.open_ms += stages.open_ms;
    total.geometry_ms += stages.geometry_ms;
    total.building_ms += stages.building_ms;
    total.catalogue_ms += stages.catalogue_ms;
    total.elements_ms += stages.elements_ms;
    ++runs;
    benchmark::DoNotOptimize(built);
    // The model's end, as a closed or replaced document's: outside the
    // open's time, on the same threads.
    const auto closing = std::chrono::steady_clock::now();
    built = std::unexpected(std::string());
    close_ms_total +=
        std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - closing)
            .count();
    return true;
  };
  // The heap is counted on one open of its own before the timed ones, the
  // first (so that its peak counts the tables read for the first time):
  // every counted allocation writes one shared count, which on eight
  // threads was a third of the open's time.
  if (!open_once(true)) return 0;
  // Opens per timed iteration: a small project is opened as often as it
  // takes to make each iteration 50 ms of work at least, decided on the
  // first timed open.
  int repeats = 1;
  {
    const bench_heap::Uncounted uncounted;
    for (auto _ : state) {
      for (int repeat = 0; repeat < repeats; ++repeat)
        if (!open_once(false)) return 0;
      if (runs == 1)
        repeats = std::max(1, static_cast<int>(std::ceil(50.0 / std::max(open_ms_total, 0.1))));
    }
  }
  const double n = static_cast<double>(std::max<std::uint64_t>(runs, 1));
  state.counters["opens_per_iteration"] = static_cast<double>(repeats);
  state.counters["open_ms"] = static_cast<double>(total.open_ms) / n;
  state.counters["close_ms"] = close_ms_total / n;
  state.counters["scan_geometry_ms"] = static_cast<double>(total.geometry_ms) / n;
  state.counters["building_model_ms"] = static_cast<double>(total.building_ms) / n;
  state.counters["catalogue_ms"] = static_cast<double>(total.catalogue_ms) / n;
  state.counters["elements_ms"] = static_cast<double>(total.elements_ms) / n;
  state.counters["model_build_ms"] =
      static_cast<double>(total.catalogue_ms + total.elements_ms) / n;
  const double base = static_cast<double>(total.geometry_ms + total.building_ms);
  state.counters["build_share"] =
      base > 0 ? static_cast<double>(total.catalogue_ms + total.elements_ms) / base : 0;
  state.counters["build_share_limit"] = 0.20;
  state.counters["peak_heap_per_file_byte"] = peak_heap / static_cast<double>(file_bytes);
  const char* const stage_names[3] = {"peak_open_per_file_byte", "peak_walk_per_file_byte",
                                      "peak_model_per_file_byte"};
  for (int k = 0; k < 3; ++k)
    state.counters[stage_names[k]] = stage_peak[k] / static_cast<double>(file_bytes);
  state.counters["kept_heap_per_file_byte"] = kept_heap / static_cast<double>(file_bytes);
  state.counters["peak_rss_per_file_byte"] =
      std::max(peak_rss_bytes() - rss_before, 0.0) / static_cast<double>(file_bytes);
  state.counters["peak_per_file_byte_limit"] = 4;
  state.counters["elements"] = static_cast<double>(elements);
  state.counters["longest_progress_gap_ms"] = longest_gap_ms;
  state.counters["progress_gap_limit_ms"] = 1000;
  state.counters["longest_gap_from_percent"] = gap_from;
  state.counters["longest_gap_to_percent"] = gap_to;
  quelmar::bench::OpenFloor floor;
  const double floor_time = floor_ms(path, floor);
  state.counters["floor_ms"] = floor_time;
  state.counters["floor_inflated_MB"] = static_cast<double>(floor.inflated_bytes) / 1e6;
  // A floor that left streams or frames out times less than the open reads.
  state.counters["floor_left_out"] =
      static_cast<double>(floor.unread_streams + floor.failed_frames);
  state.counters["x_floor"] = floor_time > 0 ? open_ms_total / n / floor_time : 0;
  state.counters["x_floor_limit"] = 3;
  state.SetBytesProcessed(static_cast<std::int64_t>(file_bytes * runs));
  state.SetLabel(path.filename().string());
  return open_ms_total / n;
}

// range(0): the project's rank by content (0 the richest); range(1): threads.
void BM_OpenRichestProjects(benchmark::State& state) {
  open_project(state, ranked_project(state.range(0)), state.range(1));
}
BENCHMARK(BM_OpenRichestProjects)
    ->ArgsProduct({{0, 1, 2}, {1, 8}})
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();

// The largest project by bytes, which places nothing: what the open costs
// a template-derived project, beside the same floor.
void BM_OpenLargestProjectByBytes(benchmark::State& state) {
  open_project(state, quelmar::corpus::largest_project(), state.range(0));
}
BENCHMARK(BM_OpenLargestProjectByBytes)
    ->Arg(1)
    ->Arg(8)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();

// The size the grown project's growth stops at.
constexpr std::uint64_t kGrownBytes = 300'000'000;

// The grown project (see the top): made once per run in a folder of the
// run's own, or kept in the file DORVEK_GROWN_RICH_PROJECT names and taken
// from it by later runs (the growth takes minutes). Empty when no rich
// project grows.
std::filesystem::path grown_project() {
  static bench::RunFolder folder;
  static const std::filesystem::path made = []() -> std::filesystem::path {
    const char* kept = std::getenv("DORVEK_GROWN_RICH_PROJECT");
    if (kept && *kept && std::filesystem::exists(kept)) return kept;
    for (const auto& source : quelmar::bench::richest_projects(kRichestProjects)) {
      auto opened =
          Model::from_rvt_bytes(quelmar::corpus::read_file_bytes(source), source.string());
      if (!opened) continue;
      const auto start = std::chrono::steady_clock::now();
      auto grown = bench::grown_with_walls(opened->first, kGrownBytes);
      if (!grown) {
        std::fprintf(stderr, "%s did not grow: %s\n", source.filename().string().c_str(),
                     grown.error().c_str());
        continue;
      }
      std::fprintf(stderr, "%s grown to %.1f MB in %.1f s\n", source.filename().string().c_str(),
                   static_cast<double>(grown->size()) / 1e6,
                   std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count());
      const std::filesystem::path path =
          kept && *kept ? std::filesystem::path(kept)
                        : folder.path / ("grown-" + source.filename().string());
      const std::filesystem::path partial = path.string() + ".part";
      {
        std::ofstream out(partial, std::ios::binary | std::ios::trunc);
        out.write(reinterpret_cast<const char*>(grown->data()),
                  static_cast<std::streamsize>(grown->size()));
        if (!out) continue;
      }
      std::error_code ec;
      std::filesystem::rename(partial, path, ec);
      if (!ec) return path;
    }
    return {};
  }();
  return made;
}

// The grown project's open at 1 and 8 threads, beside its floor: one open
// per iteration is seconds of work.
void BM_OpenGrownProject(benchmark::State& state) {
  const std::filesystem::path path = grown_project();
  if (path.empty()) return state.SkipWithError("no rich project grows");
  // The one-thread open, which runs first, for the speed-up of the others.
  // Per way of reading the file: the open of a copy in memory and the open
  // from the path (the window's) each against their own one-thread open.
  static double one_thread_ms[2] = {0, 0};
  const auto from = state.range(1) == 0 ? OpenFrom::Memory : OpenFrom::Path;
  double& one_thread = one_thread_ms[state.range(1) == 0 ? 0 : 1];
  const double ms = open_project(state, path, state.range(0), from);
  if (state.range(0) == 1) one_thread = ms;
  state.counters["file_MB"] = static_cast<double>(std::filesystem::file_size(path)) / 1e6;
  if (state.range(0) > 1 && one_thread > 0 && ms > 0) {
    state.counters["x_one_thread"] = one_thread / ms;
    state.counters["x_one_thread_limit"] = 4;
  }
}
// range(0): threads; range(1): 0 the file copied into memory first, 1 read
// from the path on demand.
BENCHMARK(BM_OpenGrownProject)
    ->ArgsProduct({{1, 8}, {0, 1}})
    ->Iterations(1)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();

// The whole load job's path on the richest project: reading the file from
// disk (the page cache, after the first run) in the job's chunks, then the
// build. "read_ms" is what the job spends before the build starts; the
// peak heap counts the bytes the job read, as the window's open holds them.
void BM_OpenRichestProjectThroughTheLoadJob(benchmark::State& state) {
  const std::filesystem::path path = ranked_project(0);
  if (path.empty()) {
    state.SkipWithError("no corpus project");
    return;
  }
  tbb::global_control threads(tbb::global_control::max_allowed_parallelism,
                              static_cast<std::size_t>(state.range(0)));
  const auto size = static_cast<double>(std::filesystem::file_size(path));
  double peak_heap = 0, read_ms = 0, build_ms = 0;
  std::uint64_t runs = 0;
  // The heap is counted on one job of its own, before the timed ones (see
  // `open_project`).
  {
    const std::int64_t live_before = bench_heap::live_bytes();
    bench_heap::reset_peak();
    LoadProgress progress;
    LoadResult loaded = load_model_file(progress, path, path.filename().string());
    if (!loaded) {
      state.SkipWithError(loaded.error().c_str());
      return;
    }
    peak_heap = static_cast<double>(bench_heap::peak_bytes() - live_before);
  }
  const bench_heap::Uncounted uncounted;
  for (auto _ : state) {
    LoadProgress progress;
    const auto start = std::chrono::steady_clock::now();
    LoadResult loaded = load_model_file(progress, path, path.filename().string());
    const double job_ms =
        std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count();
    if (!loaded) {
      state.SkipWithError(loaded.error().c_str());
      return;
    }
    build_ms += static_cast<double>(loaded->stats.millis);
    read_ms += std::max(0.0, job_ms - static_cast<double>(loaded->stats.millis));
    ++runs;
    benchmark::DoNotOptimize(loaded);
  }
  const double n = static_cast<double>(std::max<std::uint64_t>(runs, 1));
  state.counters["read_ms"] = read_ms / n;
  state.counters["build_ms"] = build_ms / n;
  state.counters["peak_heap_per_file_byte"] = peak_heap / size;
  state.counters["peak_per_file_byte_limit"] = 4;
  state.SetBytesProcessed(static_cast<std::int64_t>(size) * state.iterations());
  state.SetLabel(path.filename().string());
}
BENCHMARK(BM_OpenRichestProjectThroughTheLoadJob)
    ->Arg(1)
    ->Arg(8)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();

// The corpus report of the open's memory: every project (.rvt) of the
// corpus opened into the model at 1 and 8 threads, its peak heap per file
// byte printed per file ("peak heap per file byte" lines, limit 4), the
// most of any file in "worst_peak_per_file_byte". One pass is the whole
// corpus, in this one process: the files after the first of their release
// find its class table and schema parsed already, so their figures leave
// those out. A user opens one file in a fresh process: that figure, the one
// the limit is for, is corpus_report_bench's BM_CorpusOpenPeakHeapPerProcess.
void BM_CorpusOpenPeakHeap(benchmark::State& state) {
  tbb::global_control threads(tbb::global_control::max_allowed_parallelism,
                              static_cast<std::size_t>(state.range(0)));
  bench_heap::PeakTally tally;
  for (auto _ : state) {
    tally = {};
    for (const std::filesystem::path& path : quelmar::corpus::corpus_paths()) {
      if (path.extension() != ".rvt") continue;
      const auto bytes = quelmar::corpus::read_file_bytes(path);
      std::size_t kept = 0;
      const std::uint64_t peak = bench_heap::peak_during([&] {
        auto built =
            build_model_from_rvt(quelmar::SharedBytes(bytes), path.filename().string(), true, {});
        if (built) kept = built->first.elements.size();
      });
      const double per_byte = static_cast<double>(peak) / static_cast<double>(bytes.size());
      tally.add(path.filename().string(), per_byte);
      if (state.iterations() == 0)
        std::printf("%s: peak heap per file byte %.2f at %lld threads (%zu elements)\n",
                    path.filename().string().c_str(), per_byte,
                    static_cast<long long>(state.range(0)), kept);
    }
  }
  tally.report(state);
}
BENCHMARK(BM_CorpusOpenPeakHeap)
    ->Arg(1)
    ->Arg(8)
    ->Iterations(1)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();

// One open of the file DORVEK_BENCH_PROJECT names at range(0) threads, its
// peak heap per file byte beside it: a single open to run under massif or
// callgrind, where the corpus report would open 70 files and the timed
// opens dozens of times.
void BM_OpenNamedProjectOnce(benchmark::State& state) {
  const char* named = std::getenv("DORVEK_BENCH_PROJECT");
  if (named == nullptr || *named == '\0') return state.SkipWithError("DORVEK_BENCH_PROJECT unset");
  tbb::global_control threads(tbb::global_control::max_allowed_parallelism,
                              static_cast<std::size_t>(state.range(0)));
  const std::filesystem::path path(named);
  const auto bytes = quelmar::corpus::read_file_bytes(path);
  std::uint64_t peak = 0;
  std::size_t kept = 0;
  for (auto _ : state) {
    peak = bench_heap::peak_during([&] {
      auto built =
          build_model_from_rvt(quelmar::SharedBytes(bytes), path.filename().string(), true, {});
      if (built) kept = built->first.elements.size();
    });
  }
  state.counters["elements"] = static_cast<double>(kept);
  state.counters["peak_heap_per_file_byte"] =
      static_cast<double>(peak) / static_cast<double>(std::max<std::size_t>(bytes.size(), 1));
  state.SetLabel(path.filename().string());
}
BENCHMARK(BM_OpenNamedProjectOnce)
    ->Arg(1)
    ->Arg(8)
    ->Iterations(1)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();

// What the model built from the file DORVEK_BENCH_PROJECT names keeps, by
// structure (kept_census.hpp), beside the heap it keeps in all.
void BM_KeptCensus(benchmark::State& state) {
  const char* named = std::getenv("DORVEK_BENCH_PROJECT");
  if (named == nullptr || *named == '\0') return state.SkipWithError("DORVEK_BENCH_PROJECT unset");
  tbb::global_control threads(tbb::global_control::max_allowed_parallelism, 1);
  const std::filesystem::path path(named);
  const auto bytes = quelmar::corpus::read_file_bytes(path);
  for (auto _ : state) {
    const std::int64_t live_before = bench_heap::live_bytes();
    auto built =
        build_model_from_rvt(quelmar::SharedBytes(bytes), path.filename().string(), true, {});
    if (!built) return state.SkipWithError(built.error().c_str());
    const double kept = static_cast<double>(bench_heap::live_bytes() - live_before);
    const Model& model = built->first;
    kept_census::Census census;
    census.add("file bytes", static_cast<double>(model.source.size()));
    kept_census::count_elements(census, "base", *model.base);
    kept_census::count_elements(census, "elements", model.elements);
    census.add("element types", static_cast<double>(model.catalog.element_types.size() * 16));
    if (model.catalog.geometry) kept_census::count_geometry(census, *model.catalog.geometry);
    if (model.ifc) kept_census::count_ifc(census, *model.ifc);
    if (model.mesh_boxes) census.vec("mesh boxes", *model.mesh_boxes);
    kept_census::print(census, kept);
  }
}
BENCHMARK(BM_KeptCensus)->Iterations(1)->Unit(benchmark::kMillisecond);

std::map<ElementId, Element> elements_of(std::int64_t n) {
  std::map<ElementId, Element> elements;
  for (std::int64_t i = 0; i < n; ++i)
    elements.emplace_hint(elements.end(), i * 7 + 1, Element(i * 7 + 1, {}));
  return elements;
}

void BM_ElementLookupById(benchmark::State& state) {
  Model model;
  model.elements = elements_of(state.range(0));
  std::int64_t probe = 0;
  for (auto _ : state) {
    probe = (probe + 7919) % state.range(0);
    benchmark::DoNotOptimize(model.element(probe * 7 + 1));
  }
  state.SetComplexityN(state.range(0));
}
BENCHMARK(BM_ElementLookupById)
    ->RangeMultiplier(10)
    ->Range(1000, 1000000)
    ->Complexity(benchmark::oLogN);

// The peer: finding an id by walking the elements, as an unordered list would.
void BM_ElementLookupByScan(benchmark::State& state) {
  const auto elements = elements_of(state.range(0));
  std::vector<Element> list;
  for (const auto& [id, e] : elements) list.push_back(e);
  std::int64_t probe = 0;
  for (auto _ : state) {
    probe = (probe + 7919) % state.range(0);
    const ElementId id = probe * 7 + 1;
    benchmark::DoNotOptimize(
        std::find_if(list.begin(), list.end(), [id](const Element& e) { return e.id == id; }));
  }
  state.SetComplexityN(state.range(0));
}
BENCHMARK(BM_ElementLookupByScan)
    ->RangeMultiplier(10)
    ->Range(1000, 100000)
    ->Complexity(benchmark::oN);

}  // namespace
