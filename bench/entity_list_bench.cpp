// Sizing the converted model's list of entities for the kept elements: the
// list the conversion fills on the pool, made as long as it gets on one
// thread first. Fresh memory each time, as an open's list is; its pages
// faulted in one by one on that thread, or backed on the pool first
// (second argument 1), at the eight threads of a large project's open.

#include <cstddef>
#include <cstdint>
#include <vector>

#include <benchmark/benchmark.h>
#include <oneapi/tbb/global_control.h>

#include "quelmar/base/fault_in_on_pool.hpp"
#include "quelmar/ifc/ifc_model.hpp"

namespace {

void BM_SizeEntityList(benchmark::State& state) {
  const auto entries = static_cast<std::size_t>(state.range(0));
  const bool backed = state.range(1) != 0;
  tbb::global_control threads(tbb::global_control::max_allowed_parallelism, 8);
  for (auto _ : state) {
    std::vector<quelmar::IfcEntity> entities;
    entities.reserve(entries);
    if (backed) quelmar::fault_in_on_pool(entities.data(), entries * sizeof(quelmar::IfcEntity));
    entities.resize(entries);
    benchmark::DoNotOptimize(entities.data());
    state.PauseTiming();
    entities = {};
    state.ResumeTiming();
  }
  state.counters["list_MB"] = static_cast<double>(entries * sizeof(quelmar::IfcEntity)) / 1e6;
}
// The grown 300 MB project keeps some 330,000 elements.
BENCHMARK(BM_SizeEntityList)
    ->Args({330000, 0})
    ->Args({330000, 1})
    ->Args({100000, 0})
    ->Args({100000, 1})
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();

}  // namespace
