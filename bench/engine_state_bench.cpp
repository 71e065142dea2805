// The engine-state snapshot of a large project-sized model: write and read
// throughput (MB/s of snapshot bytes) of the whole snapshot, of its
// fixed-width half alone (meshes and placements) and of its CBOR half alone
// (the keyed fields), beside a memcpy of the same bytes, the limit of the
// raw-copied sections. And what the snapshot saves: reading the richest
// corpus project's snapshot beside meshing its graphics records again from
// the file (the reopen the snapshot replaces; it must be 20 times slower at
// least).

#include <cstring>
#include <filesystem>
#include <limits>
#include <vector>

#include <benchmark/benchmark.h>

#include "quelmar/corpus/corpus.hpp"
#include "quelmar/grep_mesh/corpus_graphics_model.hpp"
#include "quelmar/grep_mesh/engine_state.hpp"
#include "quelmar/grep_mesh/sample_geometry.hpp"
#include "richest_projects.hpp"

namespace {

using quelmar::ModelGeometry;

enum Part { Whole = 0, MeshesOnly = 1, FieldsOnly = 2 };

// About 60 MB: 2000 meshes of 200 triangles, 20000 elements with every field.
const ModelGeometry& model(int part) {
  static const ModelGeometry whole =
      quelmar::sample::SampleGenerator(
          2026, {.meshes = 2000, .triangles_per_mesh = 200, .elements = 20000})
          .model();
  static const ModelGeometry meshes = [] {
    ModelGeometry m;
    m.meshes = whole.meshes;
    m.instances = whole.instances;
    return m;
  }();
  static const ModelGeometry fields = [] {
    ModelGeometry m = whole;
    m.meshes.clear();
    m.instances.clear();
    return m;
  }();
  return part == Whole ? whole : part == MeshesOnly ? meshes : fields;
}

const std::vector<std::uint8_t>& snapshot(int part) {
  static const std::vector<std::uint8_t> bytes[3] = {
      quelmar::encode_engine_state(model(Whole)), quelmar::encode_engine_state(model(MeshesOnly)),
      quelmar::encode_engine_state(model(FieldsOnly))};
  return bytes[part];
}

void label(benchmark::State& state) {
  static const char* kNames[] = {"whole", "meshes and placements", "keyed fields"};
  state.SetLabel(kNames[state.range(0)]);
  state.SetBytesProcessed(
      static_cast<std::int64_t>(state.iterations() * snapshot(int(state.range(0))).size()));
}

void BM_EncodeEngineState(benchmark::State& state) {
  const ModelGeometry& m = model(int(state.range(0)));
  for (auto _ : state) benchmark::DoNotOptimize(quelmar::encode_engine_state(m));
  label(state);
}

void BM_ReadEngineState(benchmark::State& state) {
  const auto& bytes = snapshot(int(state.range(0)));
  for (auto _ : state) {
    auto back = quelmar::read_engine_state(bytes);
    if (!back) state.SkipWithError(back.error().text().c_str());
    benchmark::DoNotOptimize(back);
  }
  label(state);
}

// The limit: copying the snapshot's bytes into a fresh buffer.
void BM_MemcpySnapshot(benchmark::State& state) {
  const auto& bytes = snapshot(int(state.range(0)));
  for (auto _ : state) {
    std::vector<std::uint8_t> copy(bytes.size());
    std::memcpy(copy.data(), bytes.data(), bytes.size());
    benchmark::DoNotOptimize(copy);
  }
  label(state);
}

using quelmar::bench::richest_project;

ModelGeometry extract_graphics(const std::filesystem::path& file) {
  auto records = quelmar::testing::load_corpus_records(file);
  if (!records) return {};
  return quelmar::testing::meshed_graphics(*records, std::numeric_limits<std::size_t>::max());
}

void BM_ExtractLargestProjectGraphics(benchmark::State& state) {
  const auto file = richest_project();
  for (auto _ : state) benchmark::DoNotOptimize(extract_graphics(file));
  state.SetLabel(file.filename().string());
}

void BM_ReadLargestProjectSnapshot(benchmark::State& state) {
  const auto file = richest_project();
  const auto bytes = quelmar::encode_engine_state(extract_graphics(file));
  for (auto _ : state) benchmark::DoNotOptimize(quelmar::read_engine_state(bytes));
  state.SetLabel(file.filename().string());
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * bytes.size()));
}

BENCHMARK(BM_ExtractLargestProjectGraphics)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ReadLargestProjectSnapshot)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_EncodeEngineState)->DenseRange(0, 2)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ReadEngineState)->DenseRange(0, 2)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_MemcpySnapshot)->DenseRange(0, 2)->Unit(benchmark::kMillisecond);

}  // namespace
