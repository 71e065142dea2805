// The model build's steps after the walk over the partitions, at one thread:
// the element build (every placed element derived from the catalogue's facts
// and the building model, with its box and, for a wall, its base line), the
// meshes' boxes it reads, a copy of the whole map of elements (as the editable
// copy was made after the build, before the build made it run by run), and the teardown
// of the elements built. On the grown project DORVEK_GROWN_RICH_PROJECT names
// (model_open_bench grows it: 331,623 elements, each step a tenth of a second
// or more), else on the richest corpus project, whose steps take
// milliseconds. The project is opened once, on every thread; only the steps
// are timed, on one. The historical elements are left out (none is given),
// which the grown project barely has. "elements": how many were built.

#include <cstdlib>
#include <filesystem>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include <benchmark/benchmark.h>
#include <tbb/global_control.h>

#include "quelmar/corpus/corpus.hpp"
#include "quelmar/grep_mesh/model_geometry.hpp"
#include "richest_projects.hpp"
#include "src/model/element_build.hpp"
#include "src/model/model.hpp"
#include "src/model/model_build.hpp"

namespace {

using namespace dorvek;

std::filesystem::path measured_project() {
  if (const char* grown = std::getenv("DORVEK_GROWN_RICH_PROJECT");
      grown != nullptr && std::filesystem::exists(grown))
    return grown;
  return quelmar::bench::richest_project();
}

// The opened project, once per run; null when none opens.
const Model* opened() {
  static const std::unique_ptr<const Model> model = []() -> std::unique_ptr<const Model> {
    const std::filesystem::path path = measured_project();
    if (path.empty()) return nullptr;
    auto built = build_model_from_rvt(quelmar::SharedBytes(quelmar::corpus::read_file_bytes(path)),
                                      path.filename().string(), true, {});
    if (!built || !built->first.catalog.geometry || !built->first.ifc || !built->first.mesh_boxes ||
        !built->first.base)
      return nullptr;
    return std::make_unique<const Model>(std::move(built->first));
  }();
  return model.get();
}

const std::map<std::int64_t, std::vector<quelmar::MeshInstance>> kNoHistoricalParts;
const std::map<std::int64_t, std::int64_t> kNoHistoricalCategories;

// As the open hands them over: with the list of every placement, in order,
// along which the build takes its elements (the conversion makes it).
BuiltElements build(const Model& model) {
  ElementSources sources{*model.catalog.geometry, kNoHistoricalParts, kNoHistoricalCategories,
                         *model.ifc, *model.mesh_boxes};
  for (const auto& entry : model.catalog.geometry->instances) sources.placements.push_back(&entry);
  return build_elements(std::move(sources));
}

void BM_BuildElements(benchmark::State& state) {
  const Model* model = opened();
  if (model == nullptr) return state.SkipWithError("no project opens");
  const tbb::global_control one_thread(tbb::global_control::max_allowed_parallelism, 1);
  std::size_t elements = 0;
  for (auto _ : state) {
    BuiltElements built = build(*model);
    elements = built.current.size();
    // The teardown is timed by its own benchmark.
    state.PauseTiming();
    built = {};
    state.ResumeTiming();
  }
  state.counters["elements"] = static_cast<double>(elements);
}
BENCHMARK(BM_BuildElements)->Unit(benchmark::kMillisecond)->UseRealTime()->MinTime(1.0);

void BM_MeshBoxes(benchmark::State& state) {
  const Model* model = opened();
  if (model == nullptr) return state.SkipWithError("no project opens");
  const tbb::global_control one_thread(tbb::global_control::max_allowed_parallelism, 1);
  for (auto _ : state)
    benchmark::DoNotOptimize(compute_mesh_boxes(model->catalog.geometry->meshes));
  state.counters["meshes"] = static_cast<double>(model->catalog.geometry->meshes.size());
}
BENCHMARK(BM_MeshBoxes)->Unit(benchmark::kMillisecond)->UseRealTime()->MinTime(1.0);

void BM_CopyElements(benchmark::State& state) {
  const Model* model = opened();
  if (model == nullptr) return state.SkipWithError("no project opens");
  const tbb::global_control one_thread(tbb::global_control::max_allowed_parallelism, 1);
  for (auto _ : state) {
    auto copy = std::make_unique<std::map<ElementId, Element>>(copy_elements(*model->base));
    benchmark::DoNotOptimize(copy);
    state.PauseTiming();
    copy.reset();
    state.ResumeTiming();
  }
  state.counters["elements"] = static_cast<double>(model->base->size());
}
BENCHMARK(BM_CopyElements)->Unit(benchmark::kMillisecond)->UseRealTime()->MinTime(1.0);

// The elements' teardown, as a model's end frees its elements and their copy.
void BM_FreeElements(benchmark::State& state) {
  const Model* model = opened();
  if (model == nullptr) return state.SkipWithError("no project opens");
  const tbb::global_control one_thread(tbb::global_control::max_allowed_parallelism, 1);
  for (auto _ : state) {
    state.PauseTiming();
    auto copy = std::make_unique<std::map<ElementId, Element>>(*model->base);
    state.ResumeTiming();
    copy.reset();
  }
  state.counters["elements"] = static_cast<double>(model->base->size());
}
BENCHMARK(BM_FreeElements)->Unit(benchmark::kMillisecond)->UseRealTime()->MinTime(1.0);

}  // namespace
