#pragma once

// The open model as the window's panels read it, and the load slot that
// brings it. The parts of the window that draw the view reach the model only
// through these declarations, so they do not pull the model's whole header
// (records, JSON forms, sections) into every panel; the definitions live
// beside the model.

#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "src/app/jobs/job_board.hpp"

namespace dorvek {

struct Model;
struct LoadedModel;
struct SceneModel;

// Releases a model or a loaded model where its type is complete.
struct ModelDeleter {
  void operator()(Model* model) const;
  void operator()(LoadedModel* loaded) const;
};
using ModelPtr = std::unique_ptr<Model, ModelDeleter>;
using LoadedModelPtr = std::unique_ptr<LoadedModel, ModelDeleter>;

// The document's name as the window titles show it: the file's name without
// its extension, as Revit shows it (the project information's name is often
// Revit's placeholder "Project Name"); for a model without a file, its name
// with a Revit extension at the end (any letter case) left out.
std::string model_name(const Model& model);
// The document's file name as Revit's title bar shows it: `model_name` and
// the extension of the document's kind (".rfa" for a family), ".rvt" when
// the kind is not known.
std::string model_file_name(const Model& model);
std::optional<std::filesystem::path> model_path(const Model& model);
std::uint64_t model_historical_meshes(const Model& model);
// Why optional parts of the document could not be read.
std::vector<std::string> model_read_problems(const Model& model);
// "damaged: N frames in Partitions/4" when partition frames of the file did
// not read as written (the model is then open for reading only); else empty.
std::string model_damage_summary(const Model& model);
std::uint64_t loaded_model_ms(const LoadedModel& loaded);
// True when the snapshot cache served the model instead of a decode.
bool loaded_from_cache(const LoadedModel& loaded);
// The scene `finish_loaded_model` made of the loaded model, taken (none
// when it was not finished).
std::shared_ptr<const SceneModel> take_loaded_scene(LoadedModel& loaded);
ModelPtr take_model(LoadedModelPtr loaded);
std::optional<std::uint32_t> model_rvt_version(const Model& model);
bool model_has_unsaved_changes(const Model& model);
std::size_t model_element_count(const Model& model);

// A loaded model made by hand (tests and new documents): the name, the
// levels as (name, elevation in feet) and the load time.
LoadedModelPtr make_loaded_model(std::string name,
                                 std::vector<std::pair<std::string, double>> levels,
                                 std::uint64_t load_ms);

// What the window's load job adds to a built model on its own thread, so
// that adoption and the first plan tab only take them: the plan edges of
// every mesh and the doors' and windows' family lines (each when the model
// has none yet; a file whose lines cannot be read keeps the reason), and
// the scene the 3D view and the browser read.
void finish_loaded_model(LoadedModel& loaded);

// A model load's one message: a model, or the reason it did not open.
struct ModelLoadMessage {
  LoadedModelPtr loaded;
  std::string error;
};

// Reads and builds the model at `path` as a job of `board` named by the
// file's display name, its percentage in the handle; with `finish` the job
// also runs `finish_loaded_model`. A cancelled load stops at its next chunk
// or stage and drops what it read on its own thread; `collect` takes the
// message of a load that was not cancelled in the board's poll.
JobHandle start_model_load_job(JobBoard& board, std::filesystem::path path,
                               std::function<void()> wake, bool finish,
                               std::move_only_function<void(ModelLoadMessage)> collect);

}  // namespace dorvek
