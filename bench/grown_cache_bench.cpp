// The snapshot cache on a project far past the cache's threshold: the
// 300 MB project grown by copies of walls (DORVEK_GROWN_PROJECT names it,
// or any other project, else /work/grown/grown-300MB.rvt; skipped when
// there is none). One run
// each, as the editor opens it once: run one benchmark a process
// (--benchmark_filter) so that each peak is its own.
//
//   BM_GrownOpen          the build from the file's bytes, no cache at all
//   BM_GrownFirstOpen     the open through an empty cache: the build and the
//                         store (or its refusal); `stored` 1 when an entry
//                         was left, `cache_mb` its size
//   BM_GrownCachedOpen    the open again after the first one: `from_cache`
//                         1 when the entry restored the model, `same_as_file`
//                         1 when it is the first open's model as the corpus
//                         sameness dump sees it (digest, stored and engine
//                         states, building model, element count)
//   BM_GrownStore         the store alone of the model the file gives, with
//                         the cache's limit and with one it passes
//   BM_GrownSnapshotParts where the snapshot's bytes lie: the model state's
//                         building model, element map and the rest, the
//                         engine state and the plan edges, in MB
//
// `peak_mb` is the most heap held at once above what the run began with
// (the counting operator new), `file_mb` the project's size.

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <optional>

#include <benchmark/benchmark.h>
#include <unistd.h>

#include "bench/heap_counter.hpp"
#include "quelmar/corpus/corpus.hpp"
#include "quelmar/grep_mesh/engine_state.hpp"
#include "quelmar/ifc/ifc_model_codec.hpp"
#include "src/model/model_build.hpp"
#include "src/model/model_test_support.hpp"
#include "src/model/snapshot/cache_file.hpp"
#include "src/model/snapshot/model_state.hpp"
#include "src/model/snapshot/model_state_section.hpp"
#include "src/model/snapshot/snapshot_records.hpp"
#include "src/model_cache/model_cache.hpp"
#include "src/plan_view/plan_edge_snapshot.hpp"
#include "src/plan_view/plan_edges.hpp"

namespace {

namespace fs = std::filesystem;
using Bytes = std::vector<std::uint8_t>;

constexpr double kMb = 1 << 20;

fs::path project_path() {
  if (const char* named = std::getenv("DORVEK_GROWN_PROJECT")) return named;
  return "/work/grown/grown-300MB.rvt";
}

const Bytes* project() {
  static const std::optional<Bytes> bytes = []() -> std::optional<Bytes> {
    std::error_code ec;
    if (!fs::is_regular_file(project_path(), ec)) return std::nullopt;
    return quelmar::corpus::read_file_bytes(project_path());
  }();
  return bytes ? &*bytes : nullptr;
}

std::string project_name() { return project_path().filename().string(); }

// Any project named goes through the cache, a corpus project below the
// cache's threshold too: its reopen is the same restore at a smaller size.
dorvek::ModelCacheOptions cache_options() {
  dorvek::ModelCacheOptions options;
  options.min_source_bytes = 0;
  options.path = fs::temp_directory_path() / ("dorvek-grown-cache-" + std::to_string(::getpid())) /
                 "last-model.cache";
  return options;
}

void remove_cache(const dorvek::ModelCacheOptions& options) {
  std::error_code ec;
  fs::remove_all(options.path->parent_path(), ec);
}

const Bytes* ready(benchmark::State& state) {
  const Bytes* bytes = project();
  if (!bytes) state.SkipWithError("no grown project");
  if (bytes) state.counters["file_mb"] = static_cast<double>(bytes->size()) / kMb;
  return bytes;
}

// One timed run of `work`, its heap peak counted.
template <class Work>
void one_run(benchmark::State& state, Work&& work) {
  for (auto _ : state) {
    const auto start = std::chrono::steady_clock::now();
    const std::uint64_t peak = bench_heap::peak_during(work);
    state.SetIterationTime(
        std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count());
    state.counters["peak_mb"] = static_cast<double>(peak) / kMb;
  }
}

void BM_GrownOpen(benchmark::State& state) {
  const Bytes* bytes = ready(state);
  if (!bytes) return;
  bool opened = false;
  one_run(state, [&] {
    opened =
        dorvek::build_model_from_rvt(quelmar::SharedBytes(Bytes(*bytes)), project_name(), true, {})
            .has_value();
  });
  if (!opened) state.SkipWithError("the project does not open");
}

void BM_GrownFirstOpen(benchmark::State& state) {
  const Bytes* bytes = ready(state);
  if (!bytes) return;
  const auto options = cache_options();
  remove_cache(options);
  bool opened = false;
  one_run(state,
          [&] { opened = dorvek::open_model_cached(*bytes, project_name(), options).has_value(); });
  std::error_code ec;
  const bool stored = fs::is_regular_file(*options.path, ec);
  state.counters["stored"] = stored ? 1 : 0;
  state.counters["cache_mb"] = stored ? static_cast<double>(fs::file_size(*options.path)) / kMb : 0;
  remove_cache(options);
  if (!opened) state.SkipWithError("the project does not open");
}

// What the sameness dump of the corpus tests writes of an opened model.
std::string sameness_of(const dorvek::Model& m) {
  Bytes state;
  (void)dorvek::snapshot::write_model_state_value(m, dorvek::ReadStats{}, state);
  const auto ifc = m.ifc ? quelmar::encode_ifc_model(*m.ifc) : std::nullopt;
  return dorvek::test::model_digest(m) + " " + quelmar::corpus::sha256_hex(state) + " " +
         (m.catalog.geometry
              ? quelmar::corpus::sha256_hex(quelmar::encode_engine_state(*m.catalog.geometry))
              : std::string("-")) +
         " " + (ifc ? quelmar::corpus::sha256_hex(*ifc) : std::string("-")) + " " +
         std::to_string(m.elements.size());
}

void BM_GrownCachedOpen(benchmark::State& state) {
  const Bytes* bytes = ready(state);
  if (!bytes) return;
  const auto options = cache_options();
  remove_cache(options);
  std::string from_file;
  {
    auto first = dorvek::open_model_cached(*bytes, project_name(), options);
    if (!first) {
      state.SkipWithError("the first open failed");
      return;
    }
    from_file = sameness_of(first->first);
  }
  bool from_cache = false;
  std::string restored;
  one_run(state, [&] {
    auto opened = dorvek::open_model_cached(*bytes, project_name(), options);
    from_cache = opened && opened->second.from_cache;
    if (opened) {
      const bench_heap::Uncounted off;
      restored = sameness_of(opened->first);
    }
  });
  state.counters["from_cache"] = from_cache ? 1 : 0;
  state.counters["same_as_file"] = restored == from_file ? 1 : 0;
  remove_cache(options);
}

void BM_GrownStore(benchmark::State& state) {
  const Bytes* bytes = ready(state);
  if (!bytes) return;
  auto built =
      dorvek::build_model_from_rvt(quelmar::SharedBytes(Bytes(*bytes)), project_name(), true, {});
  const auto program = dorvek::snapshot::running_program_stamp();
  if (!built || !program) {
    state.SkipWithError("the project does not open");
    return;
  }
  const auto key = dorvek::snapshot::cache_key(*program, *bytes, project_name());
  const auto options = cache_options();
  bool stored = false;
  one_run(state, [&] {
    stored = dorvek::store_model_snapshot(*options.path, *key, built->first, built->second,
                                          static_cast<std::uint64_t>(state.range(0)) << 20);
  });
  state.counters["stored"] = stored ? 1 : 0;
  remove_cache(options);
}

std::size_t encoded_size(const auto& value) {
  Bytes out;
  dorvek::snapshot::SnapshotEncoder e(out, quelmar::MsgpackFieldNames::Off,
                                      dorvek::snapshot::DoubleForm::Whole);
  dorvek::snapshot::write_value(e, value);
  return out.size();
}

void BM_GrownSnapshotParts(benchmark::State& state) {
  const Bytes* bytes = ready(state);
  if (!bytes) return;
  auto built =
      dorvek::build_model_from_rvt(quelmar::SharedBytes(Bytes(*bytes)), project_name(), true, {});
  if (!built || !built->first.catalog.geometry) {
    state.SkipWithError("the project does not open");
    return;
  }
  const dorvek::Model& model = built->first;
  for (auto _ : state) {
    const auto start = std::chrono::steady_clock::now();
    std::size_t section = 0;
    if (auto pieces = dorvek::snapshot::write_model_state_pieces(model, built->second))
      for (const auto& piece : *pieces) section += piece.size();
    const std::size_t building =
        model.ifc ? quelmar::encode_ifc_model(*model.ifc).value_or(Bytes{}).size() : 0;
    const std::size_t elements = model.base ? encoded_size(*model.base) : 0;
    const std::size_t engine = quelmar::encode_engine_state(*model.catalog.geometry).size();
    const auto edges = dorvek::build_plan_edges(model);
    const auto& meshes = model.catalog.geometry->meshes;
    const std::size_t plan = edges && edges->size() == meshes.size()
                                 ? dorvek::plan_edge_snapshot_size(meshes, edges.get())
                                 : 0;
    state.SetIterationTime(
        std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count());
    state.counters["model_state_mb"] = static_cast<double>(section) / kMb;
    state.counters["building_model_mb"] = static_cast<double>(building) / kMb;
    state.counters["element_map_mb"] = static_cast<double>(elements) / kMb;
    state.counters["state_rest_mb"] = static_cast<double>(section - building - elements) / kMb;
    state.counters["engine_state_mb"] = static_cast<double>(engine) / kMb;
    state.counters["plan_edges_mb"] = static_cast<double>(plan) / kMb;
    state.counters["elements"] = static_cast<double>(model.base ? model.base->size() : 0);
    state.counters["entities"] = static_cast<double>(model.ifc ? model.ifc->entities.size() : 0);
  }
}

BENCHMARK(BM_GrownOpen)->Iterations(1)->UseManualTime()->Unit(benchmark::kMillisecond);
BENCHMARK(BM_GrownFirstOpen)->Iterations(1)->UseManualTime()->Unit(benchmark::kMillisecond);
BENCHMARK(BM_GrownCachedOpen)->Iterations(1)->UseManualTime()->Unit(benchmark::kMillisecond);
BENCHMARK(BM_GrownStore)
    ->ArgName("limit_mib")
    ->Arg(512)
    ->Arg(350)
    ->Iterations(1)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond);
BENCHMARK(BM_GrownSnapshotParts)->Iterations(1)->UseManualTime()->Unit(benchmark::kMillisecond);

}  // namespace
