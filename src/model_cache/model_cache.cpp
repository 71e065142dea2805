#include "src/model_cache/model_cache.hpp"

#include <chrono>
#include <memory>
#include <optional>
#include <span>
#include <vector>

#include <tbb/parallel_invoke.h>
#include <tbb/task_group.h>

#include "quelmar/base/file_bytes.hpp"
#include "quelmar/container/progress.hpp"
#include "quelmar/grep_mesh/engine_state.hpp"
#include "src/model/model_build.hpp"
#include "src/model/snapshot/model_snapshot_reader.hpp"
#include "src/model/snapshot/model_state_section.hpp"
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
                          Model& model, const ReadStats& stats) {
  if (!model.catalog.geometry || !model.read_problems.empty() || !model.damaged_frames.empty())
    return false;
  // Three readers of the model, each writing only what it makes: the plan
  // edges (which the model state does not hold), the model state and the
  // engine state.
  std::optional<std::expected<std::vector<std::vector<std::uint8_t>>, std::string>> part1;
  std::vector<std::uint8_t> part2;
  std::shared_ptr<const PlanEdgeCache> edges;
  const Model& read = model;
  // The engine state, the longest of them on a large project, goes on the
  // pool, so that this thread (whose bar the window shows) can tell when
  // the other two are done and then when all three are: the bar moves
  // twice in a store that takes seconds.
  tbb::task_group engine;
  engine.run([&] { part2 = quelmar::encode_engine_state(*read.catalog.geometry); });
  tbb::parallel_invoke([&] { part1.emplace(snapshot::write_model_state_pieces(read, stats)); },
                       [&] { edges = build_plan_edges(read); });
  quelmar::report_progress(97);
  engine.wait();
  model.plan_edges = std::move(edges);
  quelmar::report_progress(98);
  if (!*part1) return false;
  // The model state's pieces are stored as they were written: joining them
  // would copy the element map once more.
  std::vector<std::span<const std::uint8_t>> pieces((*part1)->begin(), (*part1)->end());
  std::uint64_t stored = part2.size();
  for (const auto piece : pieces) stored += piece.size();
  if (stored > snapshot::kCacheMaxBodyBytes) return false;
  snapshot::StreamedPart part3;
  if (const PlanEdgeCache* edges = storable_edges(model)) {
    const std::uint64_t size = plan_edge_snapshot_size(meshes_of(model), edges);
    if (size <= snapshot::kCacheMaxBodyBytes - stored) {
      part3.size = size;
      part3.write = [&model, edges, size](const snapshot::CacheSink& sink) {
        return write_plan_edge_snapshot(sink, meshes_of(model), edges, size);
      };
    }
  }
  return snapshot::store_cache_pieces(path, key, pieces, part2, part3).has_value();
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
