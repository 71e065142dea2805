#pragma once

// The model load job: opening a file never blocks the interface. The bytes
// are read and the `Model` built on a background thread; the interface
// thread shows the job's progress from a shared percentage and receives
// exactly one message: the finished model with its `ReadStats`, or an error
// text for the user. The builder is chosen by the extension of the file's
// display name (IFC and mesh imports, else the Revit builder).
//
// A superseded job is stopped: `ModelLoader::start` asks the job it replaces
// to stop, and that job gives up at its next chunk or stage and drops what it
// had read (each job may hold the whole file and its geometry), and its
// message never reaches the application.
//
// The job wakes the interface thread (`LoadHooks::wake`, callable from any
// thread) whenever its percentage changes and once its message is ready, so
// an idle window needs no timer to follow a load.
//
// Usage on the interface thread, once per frame:
//   ModelLoader loader;
//   loader.start("/path/model.rvt");
//   ...
//   draw_progress(loader.progress());
//   if (auto message = loader.poll()) { adopt or show message->error() }

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <expected>
#include <filesystem>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <stop_token>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "src/model/model.hpp"

namespace dorvek {

// The 3D view's input (src/view3d), made by the window's finish of a load.
struct SceneModel;

// Files longer than this are refused before anything is read (2 GiB).
inline constexpr std::uint64_t kMaxModelFileBytes = 2'147'483'648;
// The read loop's chunk; progress moves from 0 to 10 per chunk.
inline constexpr std::size_t kLoadChunkBytes = 1'048'576;

// The job's percentage: written by the job thread only, read by the
// interface thread once per frame (relaxed: nothing else is published
// through it; a stale value only delays the bar by a frame).
struct LoadProgress {
  std::atomic<std::uint8_t> percent{0};
  std::uint8_t get() const { return percent.load(std::memory_order_relaxed); }
};

// Where the percentage stands while the finish given to `run_model_load`
// runs (a store to the snapshot cache reports 97 and 98 before it).
inline constexpr std::uint8_t kFinishingPercent = 99;

struct LoadedModel {
  Model model;
  ReadStats stats;
  // The temporary files a killed save of this project had left beside it,
  // removed by this open (the caller tells the user).
  std::vector<std::filesystem::path> removed_temp_files;
  // What the 3D view and the browser read of the model, when the load made
  // it on its own thread: on a project of a few hundred thousand elements
  // it is seconds the window would otherwise stand still for.
  std::shared_ptr<const SceneModel> scene;
};

// The job's one message.
using LoadResult = std::expected<LoadedModel, std::string>;

// Which builder a display name goes to (ASCII letters folded, the end
// compared byte-wise): ".ifc" the IFC import; ".obj", ".stl", ".glb" and
// ".gltf" the mesh import; everything else, and names shorter than 4
// bytes, the Revit builder.
enum class LoadBuilder : std::uint8_t { Revit, Ifc, Mesh };
LoadBuilder choose_load_builder(std::string_view display_name);

// The last component of `path` as text, invalid characters replaced by
// U+FFFD; empty when the path has none.
std::string load_display_name(const std::filesystem::path& path);

// The Revit builder a caller may put in place of the direct build (the
// snapshot cache's front end): the file's bytes, read on demand (a builder
// that wants them whole reads the rest with `take_or_copy`), its display
// name and the job's stop request; the model or the text for the user.
using RevitOpener = std::function<std::expected<std::pair<Model, ReadStats>, std::string>(
    quelmar::SharedBytes bytes, std::string_view display_name, std::stop_token stop)>;

// The whole job body, run on the job's thread: installs a progress sink that
// stores into `progress` (the thread's previous sink is put back on every
// path), opens the file with the size checks, and builds the model. A Revit
// file is read on demand, as the build asks for its pages, and the model
// goes on reading it from the path (until its first edit: see
// src/model/edits/document_whole.hpp); an IFC or mesh file is read whole.
// The model's `path` is not set here (the job thread sets it). A stop
// request ends it with the cancelled text at the next chunk or stage.
// `on_progress` runs on the job thread after each change of the percentage.
LoadResult load_model_file(LoadProgress& progress, const std::filesystem::path& path,
                           std::string_view display_name, std::stop_token stop = {},
                           const std::function<void()>& on_progress = {},
                           const RevitOpener& open_revit = {});

// What the job's owner adds to a load, both run on the job's thread:
// `wake` makes the interface thread run a frame soon (after each change of
// the percentage and once the message is ready); `finish` completes a built
// model before it is sent (derived data the interface would otherwise make
// on its own thread), skipped for a stopped job.
struct LoadHooks {
  std::function<void()> wake;
  std::function<void(LoadedModel&)> finish;
  // In place of the direct Revit build (see `RevitOpener`); empty: the build.
  RevitOpener open_revit;
};

// A whole load on the calling thread, as a job runs it: `load_model_file`,
// then `finish` on a built model (skipped once stopped), the path of a
// Revit model set, and the thread's digest state released. A build that
// runs out of memory gives the reason.
LoadResult run_model_load(LoadProgress& progress, const std::filesystem::path& path,
                          std::string_view display_name, std::stop_token stop,
                          const std::function<void()>& on_progress,
                          const std::function<void(LoadedModel&)>& finish,
                          const RevitOpener& open_revit = {});

// One background job: one thread, one message. Dropping the job asks its
// thread to stop and lets it end on its own (it is never joined).
class ModelLoadJob {
 public:
  static std::unique_ptr<ModelLoadJob> start(std::filesystem::path path, LoadHooks hooks = {});
  ~ModelLoadJob();
  ModelLoadJob(const ModelLoadJob&) = delete;
  ModelLoadJob& operator=(const ModelLoadJob&) = delete;

  const std::string& display_name() const { return display_name_; }
  std::uint8_t progress() const { return state_->progress.get(); }
  // The message when it has arrived; afterwards the job is done and gives
  // nothing more. Never blocks.
  std::optional<LoadResult> poll();
  // Blocks up to `timeout` for the message (tests, the command line).
  std::optional<LoadResult> wait_for(std::chrono::milliseconds timeout);
  void cancel();

 private:
  struct State {
    LoadProgress progress;
    std::stop_source stop;
    std::mutex mutex;
    std::condition_variable arrived;
    std::optional<LoadResult> message;
    bool taken = false;
  };
  ModelLoadJob(std::string display_name, std::shared_ptr<State> state)
      : display_name_(std::move(display_name)), state_(std::move(state)) {}

  std::string display_name_;
  std::shared_ptr<State> state_;
};

// The application's load slot: at most one job. Starting a new one stops and
// drops the one before, so only the newest request's message arrives.
class ModelLoader {
 public:
  void start(std::filesystem::path path, LoadHooks hooks = {});
  bool busy() const { return job_ != nullptr; }
  std::uint8_t progress() const { return job_ ? job_->progress() : 0; }
  std::string_view display_name() const {
    return job_ ? std::string_view(job_->display_name()) : std::string_view();
  }
  // The current job's message once it arrives; the slot is then empty.
  std::optional<LoadResult> poll();
  std::optional<LoadResult> wait_for(std::chrono::milliseconds timeout);
  void cancel() { job_.reset(); }

 private:
  std::unique_ptr<ModelLoadJob> job_;
};

}  // namespace dorvek
