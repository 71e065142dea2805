// Converting a project into its building model against extracting its
// geometry model, on the largest project of the corpus: MB of file per
// second, one thread and eight. The targets: converting costs under 1.5×
// the geometry extraction it builds on; the property attachment scales at
// least 5× on 8 threads and the whole conversion at least 3×; writing the
// converted model's stored form costs under 10 % of converting it.
//
// Peak memory is the process's resident high-water mark after the
// benchmark (counter peak_rss_mib): run one benchmark per process to read
// it for that configuration alone (--benchmark_filter).

#include <algorithm>
#include <cstdint>
#include <filesystem>
#include <map>
#include <string>
#include <vector>

#include <benchmark/benchmark.h>
#include <oneapi/tbb/task_arena.h>
#include <sys/resource.h>

#include "quelmar/container/reader.hpp"
#include "quelmar/corpus/corpus.hpp"
#include "quelmar/grep_mesh/partition_feed.hpp"
#include "quelmar/ifc/build_ifc_model.hpp"
#include "quelmar/ifc/element_properties.hpp"
#include "quelmar/ifc/ifc_model_codec.hpp"

namespace {

using namespace quelmar;

struct Project {
  std::string name;
  std::vector<std::uint8_t> bytes;
};

// The largest ".rvt" of the corpus by file size.
const Project& largest_project() {
  static const Project p = [] {
    Project out;
    std::uintmax_t best = 0;
    for (const auto& path : corpus::corpus_paths()) {
      if (path.extension() != ".rvt") continue;
      const auto size = std::filesystem::file_size(path);
      if (size > best) {
        best = size;
        out.name = path.filename().string();
      }
    }
    out.bytes = corpus::read_file_bytes(corpus::corpus_file(out.name));
    return out;
  }();
  return p;
}

RvtFile open_project() {
  auto file = RvtFile::open_bytes(largest_project().bytes);
  if (!file) std::abort();
  return std::move(*file);
}

// CPU time of the whole process (every thread) so far: on a shared machine
// the wall time of eight threads says little, but the CPU time they spend
// against one thread's shows what the parallel stages cost beyond the work.
double process_cpu_ms() {
  rusage usage{};
  getrusage(RUSAGE_SELF, &usage);
  const auto ms = [](const timeval& t) { return t.tv_sec * 1e3 + t.tv_usec / 1e3; };
  return ms(usage.ru_utime) + ms(usage.ru_stime);
}

double peak_rss_mib() {
  rusage usage{};
  getrusage(RUSAGE_SELF, &usage);
  return static_cast<double>(usage.ru_maxrss) / 1024.0;
}

void finish(benchmark::State& state) {
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations()) *
                          static_cast<std::int64_t>(largest_project().bytes.size()));
  state.counters["peak_rss_mib"] = peak_rss_mib();
  state.SetLabel(largest_project().name);
}

void BM_ExtractGeometry(benchmark::State& state) {
  tbb::task_arena arena(static_cast<int>(state.range(0)));
  const double cpu_before = process_cpu_ms();
  for (auto _ : state) {
    arena.execute([] {
      const RvtFile file = open_project();
      auto geometry = extract_file_geometry(file);
      benchmark::DoNotOptimize(geometry);
    });
  }
  state.counters["process_cpu_ms"] =
      benchmark::Counter(process_cpu_ms() - cpu_before, benchmark::Counter::kAvgIterations);
  finish(state);
}
BENCHMARK(BM_ExtractGeometry)->Arg(1)->Arg(8)->Unit(benchmark::kMillisecond)->UseRealTime();

// Counters besides: the stages' own milliseconds (the walk over the
// partitions, finishing the geometry model, the conversion steps after it).
void BM_ConvertProject(benchmark::State& state) {
  tbb::task_arena arena(static_cast<int>(state.range(0)));
  const double cpu_before = process_cpu_ms();
  IfcConversionStats stages;
  for (auto _ : state) {
    arena.execute([&] {
      const RvtFile file = open_project();
      auto built = build_ifc_model(file);
      if (!built) std::abort();
      stages.walk_ms += built->stats.walk_ms;
      stages.geometry_finish_ms += built->stats.geometry_finish_ms;
      stages.conversion_ms += built->stats.conversion_ms;
      benchmark::DoNotOptimize(built);
    });
  }
  state.counters["process_cpu_ms"] =
      benchmark::Counter(process_cpu_ms() - cpu_before, benchmark::Counter::kAvgIterations);
  const auto per_round = [&](std::uint64_t ms) {
    return benchmark::Counter(static_cast<double>(ms), benchmark::Counter::kAvgIterations);
  };
  state.counters["walk_ms"] = per_round(stages.walk_ms);
  state.counters["finish_ms"] = per_round(stages.geometry_finish_ms);
  state.counters["steps_ms"] = per_round(stages.conversion_ms);
  finish(state);
}
BENCHMARK(BM_ConvertProject)->Arg(1)->Arg(8)->Unit(benchmark::kMillisecond)->UseRealTime();

// Every partition inflated whole instead of run by run: the path the
// conversion keeps for partitions whose frames do not index.
void BM_ConvertProjectWhole(benchmark::State& state) {
  tbb::task_arena arena(static_cast<int>(state.range(0)));
  IfcConversionOptions options;
  options.whole_up_to_bytes = std::uint64_t{1} << 40;
  for (auto _ : state) {
    arena.execute([&] {
      const RvtFile file = open_project();
      auto built = build_ifc_model(file, options);
      benchmark::DoNotOptimize(built);
    });
  }
  finish(state);
}
BENCHMARK(BM_ConvertProjectWhole)->Arg(1)->Arg(8)->Unit(benchmark::kMillisecond)->UseRealTime();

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

const BuildIfcResult& converted() { return convert_named(largest_project().name); }

// The parallel stage alone: every entity's properties, on fresh copies of the
// entities as they stand before the stage. The largest project holds few
// elements, so this runs on the office model of the corpus (many elements
// with parameters), its elements repeated to a model of some 15,000.
void BM_AttachProperties(benchmark::State& state) {
  const BuildIfcResult& r = convert_named("2024_02-03_OfficeLayout.rvt");
  std::vector<IfcEntity> bare;
  while (bare.size() < 15'000)
    for (const IfcEntity& e : r.model.entities) {
      if (!std::holds_alternative<BuildingElement>(e)) continue;
      IfcEntity copy = e;
      auto& b = std::get<BuildingElement>(copy);
      if (b.property_set)
        b.property_set->properties.resize(
            std::min<std::size_t>(b.property_set->properties.size(), 3));
      bare.push_back(std::move(copy));
    }
  tbb::task_arena arena(static_cast<int>(state.range(0)));
  std::size_t properties = 0;
  double cpu = 0;
  // The entities of the last round are freed while the timer stands: their
  // destruction is no part of the stage (and freeing on one thread what the
  // workers allocated costs that thread more than the stage itself).
  std::vector<IfcEntity> entities;
  for (auto _ : state) {
    state.PauseTiming();
    entities = std::vector<IfcEntity>(bare);  // fresh copies, none of the last round's storage
    state.ResumeTiming();
    const double cpu_before = process_cpu_ms();
    arena.execute([&] { attach_all_element_properties(*r.geometry, entities); });
    cpu += process_cpu_ms() - cpu_before;
    benchmark::DoNotOptimize(entities.data());
    state.PauseTiming();
    properties = 0;
    for (const IfcEntity& e : entities)
      if (const auto* b = std::get_if<BuildingElement>(&e); b && b->property_set)
        properties += b->property_set->properties.size();
    state.ResumeTiming();
  }
  state.counters["process_cpu_ms"] = benchmark::Counter(cpu, benchmark::Counter::kAvgIterations);
  state.counters["entities"] = static_cast<double>(bare.size());
  state.counters["properties"] = static_cast<double>(properties);
  state.SetItemsProcessed(static_cast<std::int64_t>(state.iterations() * bare.size()));
}
BENCHMARK(BM_AttachProperties)->Arg(1)->Arg(8)->Unit(benchmark::kMillisecond)->UseRealTime();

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
