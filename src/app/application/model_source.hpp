#pragma once

// Opening a file for the window: the one place the application object calls
// to turn a path into an open document, on a worker thread. Until the editor
// model's own load job is in place this reads the file's geometry
// (`extract_file_geometry`) and the 3D view's input built from it; the window
// sees only `OpenModel` and `run_model_load`, so the switch touches nothing
// else.

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <expected>
#include <filesystem>
#include <memory>
#include <mutex>
#include <optional>
#include <string>

#include "src/view3d/scene_input.hpp"

namespace dorvek {

// The open document as the window reads it.
struct OpenModel {
  std::filesystem::path path;
  std::string name;                          // the file name without its extension
  std::optional<std::uint32_t> rvt_version;  // Revit release year, when the file says
  // Edits since opening; equal to `saved_revision` while nothing is unsaved.
  std::uint64_t revision = 0;
  std::uint64_t saved_revision = 0;
  // What the 3D view and the project browser read. Never null.
  std::shared_ptr<const SceneModel> scene;
};

struct ModelLoadDone {
  OpenModel model;
  std::uint64_t load_ms = 0;
};
using ModelLoadResult = std::expected<ModelLoadDone, std::string>;

// The one-message channel of a load: the worker puts its result once, the
// interface thread takes it without waiting.
class ModelLoadChannel {
 public:
  void put(ModelLoadResult result);
  // The result once it arrived (taken, so a second call gives none).
  std::optional<ModelLoadResult> try_take();

 private:
  std::mutex mutex_;
  std::optional<ModelLoadResult> result_;
};

// Stages of a load on the status bar's scale: reading below 12, geometry and
// properties 12–83, views 84–95, preparing 96–99, done 100.
inline constexpr std::uint8_t kLoadOpened = 6;
inline constexpr std::uint8_t kLoadGeometry = 12;
inline constexpr std::uint8_t kLoadViews = 84;
inline constexpr std::uint8_t kLoadPreparing = 96;

// Reads the file at `path` into an open document, storing the stage reached
// in `progress` and stopping with "cancelled" at the next stage boundary
// once `cancel` is set. Errors name the file and the reason: a missing file,
// a folder, an unreadable file, one that is no Revit file, a damaged one.
ModelLoadResult run_model_load(const std::filesystem::path& path,
                               std::atomic<std::uint8_t>& progress,
                               const std::atomic<bool>& cancel);

inline constexpr std::string_view kLoadCancelled = "cancelled";

}  // namespace dorvek
