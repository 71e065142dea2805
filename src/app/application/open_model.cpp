/*
 * Answers simple questions about a model, such as its display name or element count, and loads one
 * from disk as a background job. The job picks the snapshot cache options, runs the load with
 * progress and a stop token, may finish the result with plan edges, symbol lines and a scene, and
 * sends one message to the collector. The receiver takes the scene out of the loaded model before
 * turning the rest into a plain model, because that second step consumes the whole holder.
 */
#include "src/app/application/open_model.hpp"

#include <charconv>
#include <cstdlib>
#include <cstring>
#include <filesystem>

#include "quelmar/partitions/stream_damage.hpp"
#include "src/app/application/model_scene.hpp"
#include "src/app/jobs/start_job.hpp"
#include "src/model/load_job.hpp"
#include "src/model/model.hpp"
#include "src/model_cache/model_cache.hpp"
#include "src/plan_view/plan_edges.hpp"
#include "src/plan_view/plan_symbol_lines.hpp"

namespace dorvek {

namespace {

// The size from which a project reopens from the snapshot cache. Window
// checks set DORVEK_MODEL_CACHE_MIN_BYTES (digits only) to take the cache's
// road with the small projects they have; anything else keeps the default.
ModelCacheOptions window_cache_options() {
  ModelCacheOptions options;
  const char* text = std::getenv("DORVEK_MODEL_CACHE_MIN_BYTES");
  if (!text || !*text) return options;
  std::uint64_t bytes = 0;
  const char* end = text + std::strlen(text);
  // Parsing stops at the first character that is not a digit, so the end is checked too: "4096k"
  // yields 4096 but stops at "k" and is ignored. A number too large for 64 bits sets the error and
  // is ignored as well.
  const auto [stop, error] = std::from_chars(text, end, bytes);
  if (error == std::errc() && stop == end) options.min_source_bytes = bytes;
  return options;
}

}  // namespace

std::string model_name(const Model& model) {
  if (model.path) {
    // Only the last extension goes: "House.v2.rvt" gives "House.v2". An empty stem falls through
    // to the model's own name.
    if (auto stem = std::filesystem::path(*model.path).stem(); !stem.empty()) return stem.string();
  }
  const std::string_view name = model.name;
  // The cut assumes a recognised extension is a dot and three letters: "Tower.RVT" has 9
  // characters and keeps 5, "Tower". A longer extension accepted by the check would be cut wrongly
  // here.
  if (document_kind_of(name)) return std::string(name.substr(0, name.size() - 4));
  return std::string(name);
}

std::string model_file_name(const Model& model) {
  return model_name(model) + "." + model.document_kind.value_or("rvt");
}

std::optional<std::filesystem::path> model_path(const Model& model) { return model.path; }

std::uint64_t model_historical_meshes(const Model& model) { return model.historical_meshes; }

std::vector<std::string> model_read_problems(const Model& model) { return model.read_problems; }

std::string model_damage_summary(const Model& model) {
  return quelmar::damage_summary(model.damaged_frames);
}

std::uint64_t loaded_model_ms(const LoadedModel& loaded) { return loaded.stats.millis; }

bool loaded_from_cache(const LoadedModel& loaded) { return loaded.stats.from_cache; }

std::shared_ptr<const SceneModel> take_loaded_scene(LoadedModel& loaded) {
  // The move leaves the holder's pointer null, so a second call returns null.
  return std::move(loaded.scene);
}

// Needs a non-null argument. The holder dies with this call, so its scene and load statistics must
// be read first.
ModelPtr take_model(LoadedModelPtr loaded) { return ModelPtr(new Model(std::move(loaded->model))); }

std::optional<std::uint32_t> model_rvt_version(const Model& model) { return model.rvt_version; }

bool model_has_unsaved_changes(const Model& model) { return model.has_unsaved_changes(); }

std::size_t model_element_count(const Model& model) { return model.elements.size(); }

LoadedModelPtr make_loaded_model(std::string name,
                                 std::vector<std::pair<std::string, double>> levels,
                                 std::uint64_t load_ms) {
  LoadedModelPtr loaded(new LoadedModel());
  loaded->model.name = std::move(name);
  // An undo names the model from its original name, as it does a loaded one.
  loaded->model.original_name = loaded->model.name;
  // Levels get ids 1, 2, 3 in the order given.
  std::int64_t id = 1;
  for (auto& [level_name, elevation] : levels)
    loaded->model.levels.push_back({id++, std::move(level_name), elevation});
  loaded->stats.millis = load_ms;
  return loaded;
}

void finish_loaded_model(LoadedModel& loaded) {
  Model& model = loaded.model;
  if (!model.plan_edges) model.plan_edges = build_plan_edges(model);
  if (!model.plan_symbol_lines) {
    auto read = read_plan_symbol_lines(model);
    if (!read) model.plan_symbol_lines_error = read.error();
    // A failed read still stores an empty set beside the error, so the pointer is set and a
    // repeated call does not read again.
    model.plan_symbol_lines =
        std::make_shared<const PlanSymbolLines>(read ? std::move(*read) : PlanSymbolLines{});
  }
  if (!loaded.scene) loaded.scene = scene_for_model(model);
}

JobHandle start_model_load_job(JobBoard& board, std::filesystem::path path,
                               std::function<void()> wake, bool finish,
                               std::move_only_function<void(ModelLoadMessage)> collect) {
  // Made before the call below, whose arguments may be evaluated in any order and include the move
  // out of the path.
  std::string name = load_display_name(path);
  return start_job(
      board,
      // A superseded load is stopped rather than waited for: it may hold the
      // whole file and its geometry.
      JobOptions(name, std::move(wake)).when_dropped(JobDrop::Stop).thread_named("dorvek-load"),
      [path = std::move(path), name, finish](JobControl& control) {
        // Lives on the job's stack and is captured by reference, so the progress callback must not
        // outlive this run.
        LoadProgress progress;
        const std::function<void()> on_progress = [&control, &progress] {
          control.report_progress(progress.get());
        };
        // Large projects reopen from the per-user snapshot cache.
        const RevitOpener cached = [options = window_cache_options()](quelmar::SharedBytes bytes,
                                                                      std::string_view shown,
                                                                      std::stop_token stop) {
          return open_model_cached(std::move(bytes), shown, options, std::move(stop));
        };
        LoadResult result =
            run_model_load(progress, path, name, control.stop_token(), on_progress,
                           finish ? std::function<void(LoadedModel&)>(finish_loaded_model)
                                  : std::function<void(LoadedModel&)>(),
                           cached);
        // Either the model or the error is filled, so a null model marks a failure.
        ModelLoadMessage message;
        if (result)
          message.loaded.reset(new LoadedModel(std::move(*result)));
        else
          message.error = std::move(result.error());
        return message;
      },
      std::move(collect),
      [](std::string text) {
        // Wraps a bare error text in the same shape as a failed load, so the collector handles
        // both alike.
        return ModelLoadMessage{nullptr, std::move(text)};
      });
}

// Defined here because the header only forward-declares both types, and deleting an incomplete
// type could skip its destructor.
void ModelDeleter::operator()(Model* model) const { delete model; }
void ModelDeleter::operator()(LoadedModel* loaded) const { delete loaded; }

}  // namespace dorvek
