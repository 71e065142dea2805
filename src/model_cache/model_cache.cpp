#include "src/model_cache/model_cache.hpp"

#include <algorithm>
#include <chrono>
#include <memory>
#include <optional>
#include <span>
#include <vector>

#include <tbb/task_group.h>

#include "quelmar/base/file_bytes.hpp"
#include "quelmar/container/progress.hpp"
#include "quelmar/grep_mesh/engine_state.hpp"
#include "src/model/model_build.hpp"
#include "src/model/snapshot/model_snapshot_reader.hpp"
#include "src/model/snapshot/model_state_section.hpp"
#include "src/model_cache/engine_state_floor.hpp"
#include "src/plan_view/plan_edge_snapshot.hpp"
#include "src/plan_view/plan_edges.hpp"

namespace dorvek {

namespace {

using Clock = std::chrono::steady_clock;

std::uint64_t millis_since(Clock::time_point start) {
  return static_cast<std::uint64_t>(
      std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now() - start).count());
}

CachedOpen decode_directly(quelmar::SharedBytes source, std::string_view name,
                           const std::stop_token& stop) {
  BuildControl control;
  control.stop = stop;
  return build_model_from_rvt(source, name, true, control);
}

std::span<const quelmar::GeometryMesh> meshes_of(const Model& model) {
  if (!model.catalog.geometry) return {};
  return model.catalog.geometry->meshes;
}

// Plan edges go into the snapshot only when they are one list per
// engine-state mesh, as its reader expects them.
const PlanEdgeCache* storable_edges(const Model& model) {
  if (!model.plan_edges || model.plan_edges->size() != meshes_of(model).size()) return nullptr;
  return model.plan_edges.get();
}

}  // namespace

bool store_model_snapshot(const std::filesystem::path& path, const snapshot::CacheKey& key,
                          Model& model, const ReadStats& stats, std::uint64_t body_limit) {
  if (!model.catalog.geometry || !model.read_problems.empty() || !model.damaged_frames.empty())
    return false;
  // The plan edges (which the model state does not hold, and the model
  // keeps, stored or not) are derived on the pool while the model state is
  // written.
  std::shared_ptr<const PlanEdgeCache> edges;
  const Model& read = model;
  tbb::task_group plan;
  plan.run([&] { edges = build_plan_edges(read); });
  // Each part goes into the file as it is made and is freed there: a
  // snapshot held whole beside a large model was twice the model's own
  // peak, and one past the limit was made whole only to be thrown away.
  // The store ends at the first piece of the model state that leaves no
  // room for the engine state's floor, before the engine state is made.
  const std::uint64_t limit = std::min<std::uint64_t>(body_limit, snapshot::kCacheMaxBodyBytes);
  const std::uint64_t engine_floor = engine_state_floor(*read.catalog.geometry);
  std::expected<snapshot::CacheEntryWriter, std::string> writer =
      std::unexpected(std::string("no room for the engine state"));
  if (engine_floor < limit) writer = snapshot::CacheEntryWriter::open(path, key, limit);
  // Where the meshes leave room for as much again, the entry most likely
  // fits, and the engine state is made on the pool beside the model state
  // (half a second less on eight threads, and no higher a peak: the engine
  // state's own is the store's); else only once the model state has left
  // room for it.
  std::optional<std::vector<std::uint8_t>> engine;
  const bool engine_beside = writer && engine_floor <= limit / 2;
  if (engine_beside)
    plan.run([&] { engine.emplace(quelmar::encode_engine_state(*read.catalog.geometry)); });
  bool stored = writer &&
                snapshot::stream_model_state(read, stats,
                                             [&](std::vector<std::uint8_t> piece) {
                                               return writer->append(piece).has_value() &&
                                                      writer->room() >= engine_floor;
                                             }) &&
                writer->end_model_state();
  quelmar::report_progress(97);
  // The engine state is made whole by its writer; the room left is known
  // before it is written.
  if (stored && !engine_beside)
    engine.emplace(quelmar::encode_engine_state(*read.catalog.geometry));
  plan.wait();
  if (stored) stored = engine->size() <= writer->room() && writer->append(*engine);
  engine.reset();
  model.plan_edges = std::move(edges);
  quelmar::report_progress(98);
  if (!stored) return false;
  // The edges are optional: without room for them the entry goes without.
  if (const PlanEdgeCache* stored_edges = storable_edges(model)) {
    const std::uint64_t size = plan_edge_snapshot_size(meshes_of(model), stored_edges);
    if (size <= writer->room() &&
        !write_plan_edge_snapshot(writer->sink(), meshes_of(model), stored_edges, size))
      return false;
  }
  return writer->commit().has_value();
}

CachedOpen open_model_cached(std::vector<std::uint8_t> source, std::string_view name,
                             const ModelCacheOptions& options, std::stop_token stop) {
  const auto path = options.path ? options.path : snapshot::cache_file_path();
  if (!path || source.size() < options.min_source_bytes)
    return decode_directly(quelmar::SharedBytes(std::move(source)), name, stop);
  const auto start = Clock::now();
  const auto program = snapshot::running_program_stamp();
  if (!program) return decode_directly(quelmar::SharedBytes(std::move(source)), name, stop);
  const auto key = snapshot::cache_key(*program, source, name, stop);
  if (!key) return std::unexpected(cancelled_load_text());
  quelmar::report_progress(11);

  if (auto body = snapshot::look_up_cache(*path, *key, stop)) {
    auto restored = snapshot::read_model_snapshot(body->model_state(), body->rest(), source, name);
    if (restored) {
      Model& model = restored->model;
      model.plan_edges = read_plan_edge_snapshot(meshes_of(model), body->rest());
      body.reset();
      quelmar::report_progress(99);
      ReadStats stats = restored->stats;
      stats.millis = millis_since(start);
      stats.from_cache = true;
      return std::pair{std::move(model), stats};
    }
  }
  if (stop.stop_requested()) return std::unexpected(cancelled_load_text());

  auto built = decode_directly(quelmar::SharedBytes(std::move(source)), name, stop);
  if (!built) return built;
  (void)store_model_snapshot(*path, *key, built->first, built->second);
  built->second.millis = millis_since(start);
  return built;
}

CachedOpen open_model_cached(quelmar::SharedBytes source, std::string_view name,
                             const ModelCacheOptions& options, std::stop_token stop) {
  if (source.size() < options.min_source_bytes || !(options.path || snapshot::cache_file_path()))
    return decode_directly(std::move(source), name, stop);
  auto whole = quelmar::take_whole(std::move(source));
  if (!whole) return std::unexpected(whole.error().display());
  return open_model_cached(std::move(*whole), name, options, std::move(stop));
}

}  // namespace dorvek
