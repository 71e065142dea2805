// Throughput of the building model's stored form: encoding and decoding one
// generated model of a few tens of MiB (elements with property sets, box
// extrusions, faceted and Boolean solids), beside memcpy of the same bytes.
// python3-msgpack's C extension runs on the very same bytes through
// bench/ifc_model_bench_peer.py: this program writes them to
// $TMPDIR/ifc_model_bench.msgpack (or /tmp) for it.

#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <vector>

#include <benchmark/benchmark.h>

#include "quelmar/ifc/ifc_model_codec.hpp"
#include "quelmar/ifc/ifc_model_test_support.hpp"

namespace {

using namespace quelmar;

struct Sample {
  IfcModel model;
  std::vector<std::uint8_t> bytes;
};

const Sample& sample() {
  static const Sample s = [] {
    Sample out;
    testing::RandomModel random(2026, 400);
    out.model = random.make();
    // Many ordinary elements as the conversion makes them: property sets and
    // box extrusions, a few with explicit solids.
    for (int k = 0; k < 40; ++k) {
      IfcModel more = testing::RandomModel(static_cast<std::uint64_t>(k), 60).make();
      for (IfcEntity& e : more.entities)
        if (std::holds_alternative<BuildingElement>(e)) {
          auto& el = std::get<BuildingElement>(e);
          if (auto* links = el.links_if_any()) {
            links->storey_index.reset();
            links->material_index.reset();
            links->host_element_index.reset();
            links->material_layer_set_index.reset();
            links->material_profile_set_index.reset();
            links->representation_map_index.reset();
          }
          out.model.entities.push_back(std::move(e));
        }
    }
    out.bytes = *encode_ifc_model(out.model);
    const char* tmp = std::getenv("TMPDIR");
    const std::filesystem::path path =
        std::filesystem::path(tmp ? tmp : "/tmp") / "ifc_model_bench.msgpack";
    std::ofstream(path, std::ios::binary)
        .write(reinterpret_cast<const char*>(out.bytes.data()),
               static_cast<std::streamsize>(out.bytes.size()));
    return out;
  }();
  return s;
}

void BM_IfcModelEncode(benchmark::State& state) {
  const Sample& s = sample();
  std::vector<std::uint8_t> out;
  for (auto _ : state) {
    out.clear();
    MsgpackWriter w(out);
    write_ifc_model(s.model, w);
    benchmark::DoNotOptimize(out.data());
  }
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * s.bytes.size()));
  state.counters["bytes"] = static_cast<double>(s.bytes.size());
}
BENCHMARK(BM_IfcModelEncode)->Unit(benchmark::kMillisecond);

// As the snapshot writer runs it: the nesting check, then into its one
// growing buffer.
void BM_IfcModelEncodeWithNestingCheck(benchmark::State& state) {
  const Sample& s = sample();
  std::vector<std::uint8_t> out;
  for (auto _ : state) {
    out.clear();
    if (!encode_ifc_model(s.model, out)) state.SkipWithError("too deep");
    benchmark::DoNotOptimize(out.data());
  }
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * s.bytes.size()));
}
BENCHMARK(BM_IfcModelEncodeWithNestingCheck)->Unit(benchmark::kMillisecond);

void BM_IfcModelDecode(benchmark::State& state) {
  const Sample& s = sample();
  for (auto _ : state) {
    auto model = decode_ifc_model(s.bytes);
    if (!model) state.SkipWithError(model.error().text().c_str());
    benchmark::DoNotOptimize(model->entities.data());
  }
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * s.bytes.size()));
}
BENCHMARK(BM_IfcModelDecode)->Unit(benchmark::kMillisecond);

void BM_MemcpyModelBytes(benchmark::State& state) {
  const Sample& s = sample();
  std::vector<std::uint8_t> copy(s.bytes.size());
  for (auto _ : state) {
    std::memcpy(copy.data(), s.bytes.data(), s.bytes.size());
    benchmark::DoNotOptimize(copy.data());
  }
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * s.bytes.size()));
}
BENCHMARK(BM_MemcpyModelBytes)->Unit(benchmark::kMillisecond);

}  // namespace
