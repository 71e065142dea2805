// Converting a project into its building model against extracting its
// geometry model, on the richest project of the corpus: MB of file per
// second at 1, 2, 4 and 8 threads (the pool held to that count for the whole
// process with tbb::global_control). The targets: converting costs under
// 1.5x the geometry extraction it builds on (counter x_extract, at equal
// threads); the parallel stages scale at least 5x on 8 threads (walk_speedup
// for the decoding walk over the partitions, BM_AttachProperties' speedup
// for the property attachment) and the whole conversion at least 3x
// (speedup); writing the converted model's stored form costs under 10 % of
// converting it. Peak heap is sampled over one more run of each
// configuration (peak_heap_MB, and per byte of file). `cores_busy` (process
// CPU over real time) says how many cores a run had on a shared machine: a
// speed-up read where it is well below the thread count measures the
// machine.

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <filesystem>
#include <map>
#include <string>
#include <vector>

#include <benchmark/benchmark.h>
#include <oneapi/tbb/global_control.h>
#include <oneapi/tbb/parallel_for.h>

#include "bench_threads.hpp"
#include "heap_counter.hpp"
#include "quelmar/container/reader.hpp"
#include "quelmar/corpus/corpus.hpp"
#include "quelmar/grep_mesh/partition_feed.hpp"
#include "quelmar/ifc/build_ifc_model.hpp"
#include "quelmar/ifc/element_properties.hpp"
#include "quelmar/ifc/ifc_model_codec.hpp"
#include "richest_projects.hpp"

namespace {

using namespace quelmar;

struct Project {
  std::string name;
  SharedBytes bytes;  // shared with every open: no run copies the file
};

// The richest ".rvt" of the corpus by content.
const Project& richest_project_bytes() {
  static const Project p = [] {
    Project out;
    out.name = quelmar::bench::richest_project().filename().string();
    out.bytes = SharedBytes(corpus::read_file_bytes(corpus::corpus_file(out.name)));
    return out;
  }();
  return p;
}

RvtFile open_project() {
  auto file = RvtFile::open(richest_project_bytes().bytes);
  if (!file) std::abort();
  return std::move(*file);
}

void finish(benchmark::State& state) {
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations()) *
                          static_cast<std::int64_t>(richest_project_bytes().bytes.size()));
  state.SetLabel(richest_project_bytes().name);
}

bench_threads::SpeedUps& speedups() {
  static bench_threads::SpeedUps s;
  return s;
}

// Seconds of one extraction at each thread count, for x_extract.
std::map<int, double>& extract_seconds() {
  static std::map<int, double> seconds;
  return seconds;
}

template <class Work>
void peak_heap(benchmark::State& state, int threads, Work work) {
  const tbb::global_control limit(tbb::global_control::max_allowed_parallelism,
                                  static_cast<std::size_t>(threads));
  const auto peak = static_cast<double>(bench_heap::peak_during(work));
  state.counters["peak_heap_MB"] = peak / 1e6;
  state.counters["peak_per_file_byte"] =
      peak / static_cast<double>(richest_project_bytes().bytes.size());
}

void BM_ExtractGeometry(benchmark::State& state) {
  const int threads = static_cast<int>(state.range(0));
  // The file and its model are handed back, to be dropped outside the
  // timed region: the editor keeps both while the project is open.
  const auto extract = [] {
    RvtFile file = open_project();
    auto geometry = extract_file_geometry(file);
    benchmark::DoNotOptimize(geometry);
    return std::pair(std::move(file), std::move(geometry));
  };
  const double seconds = bench_threads::timed_runs(state, threads, extract);
  extract_seconds()[threads] = seconds;
  speedups().add(state, "extract", threads, seconds);
  peak_heap(state, threads, extract);
  finish(state);
}

// Counters besides: the stages' own milliseconds (the walk over the
// partitions, finishing the geometry model, the conversion steps after it).
void BM_ConvertProject(benchmark::State& state) {
  const int threads = static_cast<int>(state.range(0));
  IfcConversionStats stages;
  // Handed back to be dropped untimed, as the extraction's model is, so
  // that x_extract compares like with like.
  const auto convert = [&] {
    RvtFile file = open_project();
    auto built = build_ifc_model(file);
    if (!built) std::abort();
    stages.walk_ms += built->stats.walk_ms;
    stages.geometry_finish_ms += built->stats.geometry_finish_ms;
    stages.conversion_ms += built->stats.conversion_ms;
    benchmark::DoNotOptimize(built);
    return std::pair(std::move(file), std::move(built));
  };
  const double seconds = bench_threads::timed_runs(state, threads, convert);
  const auto runs = static_cast<double>(state.iterations());
  state.counters["walk_ms"] = static_cast<double>(stages.walk_ms) / runs;
  state.counters["finish_ms"] = static_cast<double>(stages.geometry_finish_ms) / runs;
  state.counters["steps_ms"] = static_cast<double>(stages.conversion_ms) / runs;
  speedups().add(state, "convert", threads, seconds);
  speedups().add(state, "walk", threads, static_cast<double>(stages.walk_ms) / runs,
                 "walk_speedup");
  if (const auto it = extract_seconds().find(threads); it != extract_seconds().end())
    state.counters["x_extract"] = seconds / it->second;
  peak_heap(state, threads, convert);
  finish(state);
}

// Every partition inflated whole instead of run by run: the path the
// conversion keeps for partitions whose frames do not index.
void BM_ConvertProjectWhole(benchmark::State& state) {
  const int threads = static_cast<int>(state.range(0));
  IfcConversionOptions options;
  options.whole_up_to_bytes = std::uint64_t{1} << 40;
  const auto convert = [&] {
    RvtFile file = open_project();
    auto built = build_ifc_model(file, options);
    benchmark::DoNotOptimize(built);
    return std::pair(std::move(file), std::move(built));
  };
  speedups().add(state, "whole", threads, bench_threads::timed_runs(state, threads, convert));
  peak_heap(state, threads, convert);
  finish(state);
}

void thread_counts(benchmark::internal::Benchmark* b) {
  for (const int threads : {1, 2, 4, 8}) b->Arg(threads);
  b->ArgName("threads")->Unit(benchmark::kMillisecond)->UseRealTime();
}

BENCHMARK(BM_ExtractGeometry)->Apply(thread_counts);
BENCHMARK(BM_ConvertProject)->Apply(thread_counts);
BENCHMARK(BM_ConvertProjectWhole)->Apply(thread_counts);

const BuildIfcResult& convert_named(const std::string& name) {
  static std::map<std::string, BuildIfcResult> done;
  auto found = done.find(name);
  if (found == done.end()) {
    auto file = RvtFile::open_bytes(corpus::read_file_bytes(corpus::corpus_file(name)));
    if (!file) std::abort();
    auto built = build_ifc_model(*file);
    if (!built || !built->geometry) std::abort();
    found = done.emplace(name, std::move(*built)).first;
  }
  return found->second;
}

const BuildIfcResult& converted() { return convert_named(richest_project_bytes().name); }

// The office model's elements as they stand before the attachment (the
// first three properties each), repeated to some 15,000.
const std::vector<IfcEntity>& bare_entities() {
  static const std::vector<IfcEntity> bare = [] {
    const BuildIfcResult& r = convert_named("2024_02-03_OfficeLayout.rvt");
    std::vector<IfcEntity> out;
    while (out.size() < 15'000)
      for (const IfcEntity& e : r.model.entities) {
        if (!std::holds_alternative<BuildingElement>(e)) continue;
        IfcEntity copy = e;
        auto& b = std::get<BuildingElement>(copy);
        if (b.property_set)
          b.property_set->properties.edit().resize(
              std::min<std::size_t>(b.property_set->properties.size(), 3));
        out.push_back(std::move(copy));
      }
    return out;
  }();
  return bare;
}

// The parallel stage alone: every entity's properties, on fresh copies of the
// entities as they stand before the stage. Even the richest project holds few
// elements, so this runs on the office model of the corpus (many elements
// with parameters), its elements repeated to a model of some 15,000.
void BM_AttachProperties(benchmark::State& state) {
  const BuildIfcResult& r = convert_named("2024_02-03_OfficeLayout.rvt");
  const std::vector<IfcEntity>& bare = bare_entities();
  const int threads = static_cast<int>(state.range(0));
  const tbb::global_control limit(tbb::global_control::max_allowed_parallelism,
                                  static_cast<std::size_t>(threads));
  std::size_t properties = 0;
  double cpu = 0;
  double seconds = 0;
  // The entities of the last round are freed while the timer stands: their
  // destruction is no part of the stage (and freeing on one thread what the
  // workers allocated costs that thread more than the stage itself).
  std::vector<IfcEntity> entities;
  for (auto _ : state) {
    state.PauseTiming();
    entities = std::vector<IfcEntity>(bare);  // fresh copies, none of the last round's storage
    state.ResumeTiming();
    const double cpu_before = bench_threads::process_cpu_seconds();
    const auto start = std::chrono::steady_clock::now();
    attach_all_element_properties(*r.geometry, entities);
    seconds += std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    cpu += bench_threads::process_cpu_seconds() - cpu_before;
    benchmark::DoNotOptimize(entities.data());
    state.PauseTiming();
    properties = 0;
    for (const IfcEntity& e : entities)
      if (const auto* b = std::get_if<BuildingElement>(&e); b && b->property_set)
        properties += b->property_set->properties.size();
    state.ResumeTiming();
  }
  const auto runs = static_cast<double>(state.iterations());
  state.counters["threads"] = threads;
  state.counters["process_cpu_ms"] = cpu / runs * 1e3;
  if (seconds > 0) state.counters["cores_busy"] = cpu / seconds;
  speedups().add(state, "properties", threads, seconds / runs);
  state.counters["entities"] = static_cast<double>(bare.size());
  state.counters["properties"] = static_cast<double>(properties);
  state.SetItemsProcessed(static_cast<std::int64_t>(state.iterations() * bare.size()));
}
BENCHMARK(BM_AttachProperties)->Apply(thread_counts);

// The limit beside the attachment: work as long on one thread as the
// attachment, spread over as many entities in pieces of the same size, run
// the same way (after the same copy of the entities, which leaves the pool
// idle for some milliseconds). The pieces share nothing, so its speed-up is
// what this machine gives a stage of that length at all: the pool's workers
// waking from sleep, the cores' clocks with eight of them busy. No
// attachment can scale past it.
void BM_AttachPropertiesCeiling(benchmark::State& state) {
  const std::vector<IfcEntity>& bare = bare_entities();
  const BuildIfcResult& r = convert_named("2024_02-03_OfficeLayout.rvt");
  // Steps per entity: as many as make the pieces' loop on one thread last
  // as long as the attachment there (each run's fastest of 20). The loop is
  // timed itself, not a step alone: the compiler overlaps neighbouring
  // pieces' steps.
  const auto pieces = [&](std::uint64_t steps, std::vector<double>& out) {
    tbb::parallel_for(tbb::blocked_range<std::size_t>(0, bare.size(), 64),
                      [&](const tbb::blocked_range<std::size_t>& range) {
                        for (std::size_t i = range.begin(); i != range.end(); ++i)
                          out[i] = bench_threads::ceiling_piece(steps);
                      });
  };
  static const std::uint64_t steps_per_entity = [&] {
    const tbb::global_control one(tbb::global_control::max_allowed_parallelism, 1);
    std::vector<IfcEntity> entities;
    double attach = 1e9;
    for (int k = 0; k < 20; ++k) {
      entities = std::vector<IfcEntity>(bare);  // fresh, as the runs take them
      const auto t0 = std::chrono::steady_clock::now();
      attach_all_element_properties(*r.geometry, entities);
      attach = std::min(
          attach, std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count());
    }
    std::vector<double> out(bare.size());
    constexpr std::uint64_t kTrial = 1000;
    const double trial = bench_threads::fastest_seconds(20, [&] { pieces(kTrial, out); });
    return static_cast<std::uint64_t>(static_cast<double>(kTrial) * attach / trial);
  }();
  const int threads = static_cast<int>(state.range(0));
  const tbb::global_control limit(tbb::global_control::max_allowed_parallelism,
                                  static_cast<std::size_t>(threads));
  std::vector<double> out(bare.size());
  double seconds = 0;
  double cpu = 0;
  std::vector<IfcEntity> entities;
  for (auto _ : state) {
    state.PauseTiming();
    entities = std::vector<IfcEntity>(bare);
    state.ResumeTiming();
    const double cpu_before = bench_threads::process_cpu_seconds();
    const auto start = std::chrono::steady_clock::now();
    pieces(steps_per_entity, out);
    seconds += std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    cpu += bench_threads::process_cpu_seconds() - cpu_before;
    benchmark::DoNotOptimize(out.data());
  }
  const auto runs = static_cast<double>(state.iterations());
  state.counters["threads"] = threads;
  state.counters["process_cpu_ms"] = cpu / runs * 1e3;
  if (seconds > 0) state.counters["cores_busy"] = cpu / seconds;
  speedups().add(state, "properties_ceiling", threads, seconds / runs);
  state.SetLabel("perfectly divided work as long as the attachment on one thread");
}
BENCHMARK(BM_AttachPropertiesCeiling)->Apply(thread_counts);

// The stored form of the converted model, as the model snapshot writes it.
void BM_EncodeConvertedModel(benchmark::State& state) {
  const BuildIfcResult& r = converted();
  std::vector<std::uint8_t> out;
  for (auto _ : state) {
    out.clear();
    if (!encode_ifc_model(r.model, out)) std::abort();
    benchmark::DoNotOptimize(out.data());
  }
  state.counters["stored_bytes"] = static_cast<double>(out.size());
  finish(state);
}
BENCHMARK(BM_EncodeConvertedModel)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace
