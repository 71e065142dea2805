/*
 * Turns a path into an open document in one pass, and hands a finished result between threads. The
 * load refuses unsuitable paths first, then opens the file, extracts geometry, builds the scene
 * from it and wraps both in shared const objects. Failures and cancellation come back as the error
 * text of the result. Cancellation is polled only between steps, so a running library call
 * finishes first.
 */
#include "src/app/application/model_source.hpp"

#include <chrono>
#include <system_error>

#include "quelmar/container/reader.hpp"
#include "quelmar/grep_mesh/partition_feed.hpp"
#include "quelmar/schema/basic_file_info.hpp"
#include "src/i18n/tr.hpp"

namespace dorvek {

void ModelLoadChannel::put(ModelLoadResult result) {
  std::lock_guard lock(mutex_);
  result_ = std::move(result);
}

std::optional<ModelLoadResult> ModelLoadChannel::try_take() {
  std::lock_guard lock(mutex_);
  // Moving out of an optional leaves it engaged with a moved-from value, so the reset below is
  // what makes the next call return nothing.
  std::optional<ModelLoadResult> out = std::move(result_);
  result_.reset();
  return out;
}

namespace {

std::string file_name_text(const std::filesystem::path& path) { return path.filename().string(); }

// Checks what the path is before the library sees it, so that the user reads
// why in plain words rather than a library error about sectors.
std::optional<std::string> path_problem(const std::filesystem::path& path) {
  // With an error code the status query reports failure through `ec` instead of throwing.
  std::error_code ec;
  const auto status = std::filesystem::status(path, ec);
  // A path ending in a separator, such as "models/", has an empty filename, so the message shows
  // the whole path.
  const std::string name = file_name_text(path).empty() ? path.string() : file_name_text(path);
  if (ec || !std::filesystem::exists(status)) return tr_format("Файл «{0}» не найден.", name);
  if (std::filesystem::is_directory(status))
    return tr_format("«{0}» — это папка, а не файл модели.", name);
  if (!std::filesystem::is_regular_file(status))
    return tr_format("«{0}» не является обычным файлом.", name);
  return std::nullopt;
}

}  // namespace

ModelLoadResult run_model_load(const std::filesystem::path& path,
                               std::atomic<std::uint8_t>& progress,
                               const std::atomic<bool>& cancel) {
  const auto started = std::chrono::steady_clock::now();
  const std::string name = file_name_text(path);
  // Relaxed order is enough: the flag only asks to stop and publishes no other data.
  const auto cancelled = [&] { return cancel.load(std::memory_order_relaxed); };
  if (auto problem = path_problem(path)) return std::unexpected(std::move(*problem));

  auto file = quelmar::RvtFile::open_path(path.string());
  if (!file) {
    return std::unexpected(
        tr_format("«{0}» не открывается как файл Revit: {1}", name, file.error().display()));
  }
  progress.store(kLoadOpened, std::memory_order_relaxed);
  if (cancelled()) return std::unexpected(std::string(kLoadCancelled));

  OpenModel model;
  model.path = path;
  model.name = path.stem().string();
  // The version is optional: if the stream can't be read or parsed, `rvt_version` stays empty and
  // the load goes on.
  if (auto info = file->read_payload("BasicFileInfo")) {
    if (auto parsed = quelmar::parse_basic_file_info(*info)) model.rvt_version = parsed->version;
  }

  progress.store(kLoadGeometry, std::memory_order_relaxed);
  auto geometry = quelmar::extract_file_geometry(*file);
  if (!geometry) {
    return std::unexpected(tr_format("«{0}» повреждён или не является проектом Revit: {1}", name,
                                     geometry.error().display()));
  }
  if (cancelled()) return std::unexpected(std::string(kLoadCancelled));

  progress.store(kLoadViews, std::memory_order_relaxed);
  auto shared_geometry = std::make_shared<const quelmar::ModelGeometry>(std::move(geometry->model));
  SceneModel scene = scene_input_from_geometry(std::move(shared_geometry));
  // Set while the scene is still mutable; below it becomes const.
  scene.name = model.name;
  if (cancelled()) return std::unexpected(std::string(kLoadCancelled));

  progress.store(kLoadPreparing, std::memory_order_relaxed);
  model.scene = std::make_shared<const SceneModel>(std::move(scene));
  // No cancel check follows, so a cancel set from here on still yields a finished model.
  progress.store(100, std::memory_order_relaxed);
  const auto ms = std::chrono::duration_cast<std::chrono::milliseconds>(
                      std::chrono::steady_clock::now() - started)
                      .count();
  return ModelLoadDone{std::move(model), static_cast<std::uint64_t>(ms)};
}

}  // namespace dorvek
