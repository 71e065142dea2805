// Reopening a large project from the per-user snapshot cache, side by side
// with the full open it replaces, at 1 and 8 threads. The project is the
// corpus project whose placed instances draw the fewest plan lines, grown
// by our own copy edits of them alone past 40 MiB (see
// lightest_copy_source): no real file reaches the cache's 32 MiB
// threshold, and a file grown otherwise would not be one a user could edit
// and save. It is made once and kept beside this program, keyed by the
// corpus file's name and size.
//
//   BM_FullOpen        the build from the file's bytes (the peer: every ratio
//                      below is over the full open at the same thread count)
//   BM_CachedReopen    the open through the cache with a valid entry: the
//                      key (SHA-256 of the source), the lookup (SHA-256 of
//                      the body) and the restore; limit 0.2x the full open
//                      (`x_full_open`)
//   BM_CacheStore      what a miss adds to the full open: the plan edges,
//                      the model and engine states and the file written;
//                      limit 10 % of the full open (`share_of_full_open`)
//   BM_LookupHashing   the key and the lookup's checksum over the same bytes,
//                      beside two plain SHA-256 passes over them in the same
//                      run (`two_sha256_ms`); limit 1.5x (`x_two_sha256`)

#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>
#include <optional>

#include <benchmark/benchmark.h>
#include <oneapi/tbb/global_control.h>
#include <unistd.h>

#include "bench/bench_threads.hpp"
#include "bench/grown_by_copies.hpp"
#include "bench/richest_projects.hpp"
#include "quelmar/corpus/corpus.hpp"
#include "src/model/model_build.hpp"
#include "src/model/snapshot/cache_file.hpp"
#include "src/model_cache/model_cache.hpp"
#include "src/plan_view/plan_edges.hpp"
#include "src/plan_view/plan_linework.hpp"

namespace {

namespace fs = std::filesystem;
using Bytes = std::vector<std::uint8_t>;

constexpr std::uint64_t kFixtureBytes = 42'000'000;  // past 40 MiB
// Rounds of copies end at the size, never at a time, so that every machine
// at any load measures the same project (about 730,000 elements; a cache of
// about 400 MiB, inside the cache's 512 MiB).
constexpr std::size_t kMostCopies = 4'000'000;

fs::path beside_program(const std::string& name) {
  std::error_code ec;
  const fs::path self = fs::read_symlink("/proc/self/exe", ec);
  return (ec ? fs::temp_directory_path() : self.parent_path()) / name;
}

Bytes read_all(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  return Bytes(std::istreambuf_iterator<char>(in), {});
}

struct Fixture {
  std::string name;
  Bytes bytes;
};

// Lines the floor plan of its level draws for an element.
std::size_t plan_lines(const dorvek::Model& model, const dorvek::PlanEdgeCache& edges,
                       std::int64_t id) {
  const dorvek::Element& e = model.elements.at(id);
  return dorvek::slice_element_band(model, e, edges, dorvek::floor_plan_band(e.lo[2])).size();
}

// The instances a project's copies are made of: of the corpus projects
// with placed instances to copy (richest first), the one whose instances
// draw the fewest lines in plan, and those of its instances that draw that
// few. Any copied instance adds about 50 bytes to the file, so 40 MiB is
// always about 750,000 copies; copies of the richest project's desk, 56
// lines each, made a plan of 41 million lines, which the editor's plan tab
// took 98 s and more than 13 GB to show, and no window check could open.
struct CopySource {
  fs::path project;
  std::optional<dorvek::Model> model;
  std::vector<std::int64_t> instances;
  std::size_t lines = 0;
};

CopySource lightest_copy_source() {
  CopySource best;
  for (const auto& project : quelmar::bench::projects_by_content()) {
    auto opened = dorvek::Model::from_rvt_bytes(quelmar::corpus::read_file_bytes(project.path),
                                                project.path.filename().string());
    if (!opened) continue;
    const dorvek::Model& model = opened->first;
    const auto sources = bench::copy_sources(model);
    const auto edges = dorvek::build_plan_edges(model);
    if (sources.empty() || !edges) continue;
    std::size_t fewest = SIZE_MAX;
    for (const std::int64_t id : sources) fewest = std::min(fewest, plan_lines(model, *edges, id));
    if (best.model && fewest >= best.lines) continue;
    best.project = project.path;
    best.lines = fewest;
    best.instances.clear();
    for (const std::int64_t id : sources)
      if (plan_lines(model, *edges, id) == fewest) best.instances.push_back(id);
    best.model = std::move(opened->first);
  }
  return best;
}

// That project grown by copies of those instances, kept.
std::optional<fs::path> grown_project() {
  const fs::path folder = beside_program("model-cache-bench");
  CopySource source = lightest_copy_source();
  if (!source.model) return std::nullopt;
  const fs::path kept =
      folder / ("lightest-copies-" + std::to_string(fs::file_size(source.project)) + "-" +
                source.project.filename().string());
  if (fs::exists(kept)) return kept;
  auto grown = bench::grown_by_copy_count(*source.model, kMostCopies, kFixtureBytes,
                                          std::move(source.instances));
  const std::string name = source.project.filename().string();
  if (!grown) {
    std::fprintf(stderr, "%s did not grow: %s\n", name.c_str(), grown.error().c_str());
    return std::nullopt;
  }
  if (grown->size() < kFixtureBytes) {
    std::fprintf(stderr, "%s grew to %zu bytes only\n", name.c_str(), grown->size());
    return std::nullopt;
  }
  fs::create_directories(folder);
  std::ofstream(kept, std::ios::binary)
      .write(reinterpret_cast<const char*>(grown->data()),
             static_cast<std::streamsize>(grown->size()));
  return kept;
}

const Fixture* fixture() {
  static std::optional<Fixture> made = []() -> std::optional<Fixture> {
    const auto kept = grown_project();
    if (!kept) return std::nullopt;
    return Fixture{kept->filename().string(), read_all(*kept)};
  }();
  return made ? &*made : nullptr;
}

std::expected<std::pair<dorvek::Model, dorvek::ReadStats>, std::string> full_open(
    const Fixture& f) {
  return dorvek::build_model_from_rvt(quelmar::SharedBytes(Bytes(f.bytes)), f.name, true, {});
}

// The full open's seconds at each thread count, the peer of every ratio:
// BM_FullOpen's own run where it ran, else one build timed here.
std::map<int, double>& full_open_seconds() {
  static std::map<int, double> seconds;
  return seconds;
}

double full_open_at(const Fixture& f, int threads) {
  auto& seconds = full_open_seconds();
  if (const auto it = seconds.find(threads); it != seconds.end()) return it->second;
  const tbb::global_control limit(tbb::global_control::max_allowed_parallelism,
                                  static_cast<std::size_t>(threads));
  const auto start = std::chrono::steady_clock::now();
  (void)full_open(f);
  return seconds[threads] =
             std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

dorvek::ModelCacheOptions cache_options() {
  dorvek::ModelCacheOptions options;
  options.path =
      beside_program("model-cache-bench") / ("last-model-" + std::to_string(::getpid()) + ".cache");
  return options;
}

const Fixture* ready(benchmark::State& state) {
  const Fixture* f = fixture();
  if (f == nullptr) {
    state.SkipWithError("no grown project");
    return nullptr;
  }
  state.counters["fixture_mb"] = static_cast<double>(f->bytes.size()) / (1 << 20);
  return f;
}

void BM_FullOpen(benchmark::State& state) {
  const Fixture* f = ready(state);
  if (!f) return;
  const int threads = static_cast<int>(state.range(0));
  const double s = bench_threads::timed_runs(state, threads, [&] { return full_open(*f); });
  full_open_seconds()[threads] = s;
  state.counters["full_open_ms"] = s * 1e3;
}

void BM_CachedReopen(benchmark::State& state) {
  const Fixture* f = ready(state);
  if (!f) return;
  const auto options = cache_options();
  if (!dorvek::open_model_cached(f->bytes, f->name, options)) {
    state.SkipWithError("the first open failed");
    return;
  }
  bool hit = true;
  const int threads = static_cast<int>(state.range(0));
  const double full_s = full_open_at(*f, threads);
  const double s = bench_threads::timed_runs(state, threads, [&] {
    auto opened = dorvek::open_model_cached(f->bytes, f->name, options);
    hit = hit && opened && opened->second.from_cache;
    return opened;
  });
  fs::remove(*options.path);
  if (!hit) state.SkipWithError("the reopen did not come from the cache");
  state.counters["reopen_ms"] = s * 1e3;
  state.counters["full_open_ms"] = full_s * 1e3;
  state.counters["x_full_open"] = s / full_s;
}

void BM_CacheStore(benchmark::State& state) {
  const Fixture* f = ready(state);
  if (!f) return;
  const int threads = static_cast<int>(state.range(0));
  const double full_s = full_open_at(*f, threads);
  auto built = full_open(*f);
  const auto program = dorvek::snapshot::running_program_stamp();
  if (!built || !program) {
    state.SkipWithError("the project does not open");
    return;
  }
  const auto key = dorvek::snapshot::cache_key(*program, f->bytes, f->name);
  const auto options = cache_options();
  bool stored = true;
  const double s = bench_threads::timed_runs(state, threads, [&] {
    built->first.plan_edges.reset();  // derived again, as a miss does
    stored =
        stored && dorvek::store_model_snapshot(*options.path, *key, built->first, built->second);
  });
  if (!stored) {
    state.SkipWithError("nothing was stored");
    return;
  }
  state.counters["cache_mb"] = static_cast<double>(fs::file_size(*options.path)) / (1 << 20);
  fs::remove(*options.path);
  state.counters["store_ms"] = s * 1e3;
  state.counters["full_open_ms"] = full_s * 1e3;
  state.counters["share_of_full_open"] = s / full_s;
}

void BM_LookupHashing(benchmark::State& state) {
  const Fixture* f = ready(state);
  if (!f) return;
  const auto options = cache_options();
  (void)dorvek::open_model_cached(f->bytes, f->name, options);
  const auto program = dorvek::snapshot::running_program_stamp();
  const auto key = dorvek::snapshot::cache_key(*program, f->bytes, f->name);
  const auto body = dorvek::snapshot::look_up_cache(*options.path, *key);
  if (!body) {
    state.SkipWithError("no cache entry");
    return;
  }
  // The floor first, in the same process and on the same bytes.
  const auto floor_start = std::chrono::steady_clock::now();
  constexpr int kFloorRuns = 3;
  for (int i = 0; i < kFloorRuns; ++i) {
    benchmark::DoNotOptimize(dorvek::snapshot::sha256_stoppable(f->bytes));
    benchmark::DoNotOptimize(dorvek::snapshot::sha256_stoppable(body->bytes));
  }
  const double floor_s =
      std::chrono::duration<double>(std::chrono::steady_clock::now() - floor_start).count() /
      kFloorRuns;
  const double s = bench_threads::timed_runs(state, static_cast<int>(state.range(0)), [&] {
    const auto k = dorvek::snapshot::cache_key(*program, f->bytes, f->name);
    return dorvek::snapshot::look_up_cache(*options.path, *k);
  });
  fs::remove(*options.path);
  state.counters["lookup_ms"] = s * 1e3;
  state.counters["two_sha256_ms"] = floor_s * 1e3;
  state.counters["x_two_sha256"] = s / floor_s;
}

BENCHMARK(BM_FullOpen)
    ->ArgName("threads")
    ->Arg(1)
    ->Arg(8)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();
BENCHMARK(BM_CachedReopen)
    ->ArgName("threads")
    ->Arg(1)
    ->Arg(8)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();
BENCHMARK(BM_CacheStore)
    ->ArgName("threads")
    ->Arg(1)
    ->Arg(8)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();
BENCHMARK(BM_LookupHashing)
    ->ArgName("threads")
    ->Arg(1)
    ->Arg(8)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();

}  // namespace
