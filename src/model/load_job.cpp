#include "src/model/load_job.hpp"

#include <algorithm>
#include <cerrno>
#include <new>
#include <span>
#include <system_error>
#include <thread>
#include <utility>
#include <vector>

#include <unistd.h>

#include "quelmar/base/error.hpp"
#include "quelmar/base/file_bytes.hpp"
#include "quelmar/container/progress.hpp"
#include "quelmar/container/reader.hpp"
#include "src/files/outside_path.hpp"
#include "src/files/regular_file.hpp"
#include "src/files/temp_file.hpp"
#include "src/i18n/tr.hpp"
#include "src/i18n/unicode_text.hpp"
#include "src/json/sink.hpp"
#include "src/model/ifc_import/ifc_reader.hpp"
#include "src/model/import_file_limits.hpp"
#include "src/model/mesh_import/mesh_as_import.hpp"
#include "src/model/model_build.hpp"

namespace dorvek {
namespace {

std::string platform_error_text(int error) {
  return std::error_code(error, std::system_category()).message();
}

// Puts the thread's previous progress sink back however the job ends.
class RestoreProgressSink {
 public:
  explicit RestoreProgressSink(quelmar::ProgressState previous) : previous_(std::move(previous)) {}
  ~RestoreProgressSink() { quelmar::set_progress_sink(std::move(previous_)); }
  RestoreProgressSink(const RestoreProgressSink&) = delete;
  RestoreProgressSink& operator=(const RestoreProgressSink&) = delete;

 private:
  quelmar::ProgressState previous_;
};

// Bytes that cannot begin a Revit document (the library's own signature
// check, asked of the first bytes alone) are refused once the first read has
// them, so that a huge file that is no document (a 2 GiB sparse file, say)
// costs neither the time to read it nor the memory to hold it.
constexpr std::size_t kSignatureBytes = 8;

bool refused_as_no_revit_file(std::span<const std::uint8_t> bytes) {
  const auto head = quelmar::RvtFile::open(quelmar::SharedBytes(
      std::vector<std::uint8_t>(bytes.begin(), bytes.begin() + kSignatureBytes)));
  return !head && head.error().kind() == quelmar::RvtErrorKind::NotRevitFile;
}

// Regular files only, opened without waiting: a FIFO would hold the job
// (and a window waiting for it) until something writes. A file past the
// model limit is refused before anything is read.
std::expected<RegularFile, std::string> open_within_limit(const std::filesystem::path& path,
                                                          std::string_view display_name) {
  auto file = open_regular_file(path);
  if (!file) return std::unexpected(file.error().text(display_name));
  if (file->size() > kMaxModelFileBytes)
    return std::unexpected(std::string(tr("Превышен допустимый размер RVT.")));
  return std::move(*file);
}

std::expected<std::vector<std::uint8_t>, std::string> read_whole_file(
    const std::filesystem::path& path, std::string_view display_name, bool compound_file,
    const std::stop_token& stop) {
  auto file = open_within_limit(path, display_name);
  if (!file) return std::unexpected(std::move(file.error()));
  const std::uint64_t size = file->size();
  if (!compound_file) {
    if (auto refused = import_file_size_refusal(display_name, size))
      return std::unexpected(std::move(*refused));
  }
  std::vector<std::uint8_t> bytes;
  // Reserved only once the signature is known, so a refused file costs one chunk.
  bool reserved = !compound_file;
  const auto reserve = [&]() -> bool {
    try {
      bytes.reserve(static_cast<std::size_t>(size));
      return true;
    } catch (const std::bad_alloc&) {
      return false;
    }
  };
  if (reserved && !reserve())
    return std::unexpected(std::string(tr("Для исходного RVT не хватает памяти.")));
  std::vector<std::uint8_t> chunk(kLoadChunkBytes, 0);
  std::uint64_t total = 0;
  for (;;) {
    if (stop.stop_requested()) return std::unexpected(cancelled_load_text());
    const ssize_t n = ::read(file->fd(), chunk.data(), chunk.size());
    if (n < 0) {
      if (errno == EINTR) continue;
      return std::unexpected(platform_error_text(errno));
    }
    if (n == 0) {
      if (total == size) break;
      return std::unexpected(std::string(tr("Размер файла изменился во время чтения.")));
    }
    const auto got = static_cast<std::uint64_t>(n);
    if (got > size - total)
      return std::unexpected(std::string(tr("Размер файла изменился во время чтения.")));
    bytes.insert(bytes.end(), chunk.begin(), chunk.begin() + n);
    total += got;
    if (!reserved && bytes.size() >= kSignatureBytes) {
      if (refused_as_no_revit_file(bytes))
        return std::unexpected(quelmar::RvtError::not_revit_file().display());
      if (!reserve())
        return std::unexpected(std::string(tr("Для исходного RVT не хватает памяти.")));
      reserved = true;
    }
    quelmar::report_progress(static_cast<std::uint8_t>(
        std::min<std::uint64_t>(10, total * 10 / std::max<std::uint64_t>(size, 1))));
  }
  return bytes;
}

// A Revit file opened to be read on demand: the build reads the pages it
// needs and holds no second copy of the file beside the model. The model
// keeps reading from the path until its first edit makes the bytes whole
// (hold_document_whole, src/model/edits/document_whole.hpp). A file that
// reports no length (a /proc file) has nothing to read on demand: it goes
// the whole read's way, which refuses what gives more bytes than its
// length said.
std::expected<quelmar::SharedBytes, std::string> open_revit_file(const std::filesystem::path& path,
                                                                 std::string_view display_name,
                                                                 const std::stop_token& stop) {
  auto file = open_within_limit(path, display_name);
  if (!file) return std::unexpected(std::move(file.error()));
  if (file->size() == 0) {
    auto whole = read_whole_file(path, display_name, true, stop);
    if (!whole) return std::unexpected(std::move(whole.error()));
    return quelmar::SharedBytes(std::move(*whole));
  }
  auto opened = quelmar::read_file_on_demand(path.string(), kMaxModelFileBytes);
  if (!opened) return std::unexpected(opened.error().display());
  // As the whole read does: what cannot begin a Revit document is refused
  // from its first bytes, before any progress is shown for it.
  if (opened->size() >= kSignatureBytes && opened->load(0, kSignatureBytes)) {
    const auto head = opened->piece(0, kSignatureBytes);
    if (head.size() == kSignatureBytes && refused_as_no_revit_file(head))
      return std::unexpected(quelmar::RvtError::not_revit_file().display());
  }
  // What the whole read reported chunk by chunk: here the file is "read"
  // once it is open, and a stop asked by then ends the load before the build.
  quelmar::report_progress(10);
  if (stop.stop_requested()) return std::unexpected(cancelled_load_text());
  return std::move(*opened);
}

}  // namespace

LoadBuilder choose_load_builder(std::string_view name) {
  if (name.size() < 4) return LoadBuilder::Revit;
  std::string lower(name);
  for (char& c : lower)
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  const std::string_view n = lower;
  if (n.ends_with(".ifc")) return LoadBuilder::Ifc;
  if (n.ends_with(".obj") || n.ends_with(".stl") || n.ends_with(".glb")) return LoadBuilder::Mesh;
  if (n.size() > 4 && n.ends_with(".gltf")) return LoadBuilder::Mesh;
  return LoadBuilder::Revit;
}

std::string load_display_name(const std::filesystem::path& path) {
  const std::filesystem::path last = path.filename();
  if (last.empty()) return {};
  return to_valid_utf8_lossy(last.native());
}

namespace {

// A new project made of an IFC or mesh file: its storeys become the levels
// (one level at zero when it has none), its elements authored 3D elements,
// as the import into an open model makes them. The project has no Revit
// file of its own: it keeps no path, so that a save asks where to write
// rather than over the file it came from.
LoadResult model_from_import(LoadBuilder builder, std::span<const std::uint8_t> bytes,
                             const std::filesystem::path& folder, std::string_view display_name,
                             std::stop_token stop) {
  const auto refused = [&](const std::string& reason) {
    return LoadResult(std::unexpected(tr_format("Файл «{0}»: {1}", display_name, reason)));
  };
  std::optional<IfcImportResult> data;
  if (builder == LoadBuilder::Ifc) {
    auto read = read_ifc_step(bytes);
    if (!read) return refused(read.error());
    data = std::move(*read);
  } else {
    const std::size_t dot = display_name.rfind('.');
    std::string format(display_name.substr(dot + 1));
    for (char& c : format)
      if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    auto read = read_mesh_file(bytes, format, folder);
    if (!read) return refused(read.error());
    data = mesh_as_import(std::move(*read), display_name);
  }
  if (stop.stop_requested()) return std::unexpected(cancelled_load_text());
  LoadedModel loaded;
  // The project is named by the file's stem, by the platform's path rules
  // (a name of no stem at all gives IFC projects "IFC_Model").
  loaded.model.name = std::filesystem::path(display_name).stem().string();
  if (loaded.model.name.empty() && builder == LoadBuilder::Ifc) loaded.model.name = "IFC_Model";
  // Undo names the model from its original name: without it, the first undo
  // of an imported project would leave it nameless in the title and the save.
  loaded.model.original_name = loaded.model.name;
  if (data->storeys.empty()) loaded.model.levels.push_back({1, std::string(tr("Уровень 1")), 0.0});
  auto imported = loaded.model.import_ifc(std::move(*data), /*native_walls_permitted=*/false);
  if (!imported) return refused(imported.error());
  return loaded;
}

}  // namespace

LoadResult load_model_file(LoadProgress& progress, const std::filesystem::path& path,
                           std::string_view display_name, std::stop_token stop,
                           const std::function<void()>& on_progress,
                           const RevitOpener& open_revit) {
  const RestoreProgressSink restore(
      quelmar::swap_progress_sink([&progress, &on_progress](std::uint8_t percent) {
        // Readers report the same percentage many times over; only a change
        // is worth a frame of the window.
        if (progress.percent.exchange(percent, std::memory_order_relaxed) != percent && on_progress)
          on_progress();
      }));
  if (auto refused = outside_path_refusal(path.native()))
    return std::unexpected(std::move(*refused));
  const LoadBuilder builder = choose_load_builder(display_name);
  std::vector<std::filesystem::path> removed;
  if (builder == LoadBuilder::Revit) {
    // What a killed save of this project left beside it goes at its next open.
    removed = remove_stale_temp_files(path.parent_path());
  }
  if (builder != LoadBuilder::Revit) {
    auto bytes = read_whole_file(path, display_name, false, stop);
    if (!bytes) return std::unexpected(std::move(bytes.error()));
    // A path given as a bare name has its folder in the working directory.
    std::error_code error;
    const std::filesystem::path folder = std::filesystem::absolute(path, error).parent_path();
    return model_from_import(builder, *bytes, folder, display_name, stop);
  }
  auto bytes = open_revit_file(path, display_name, stop);
  if (!bytes) return std::unexpected(std::move(bytes.error()));
  if (open_revit) {
    auto opened = open_revit(std::move(*bytes), display_name, stop);
    if (!opened) return std::unexpected(std::move(opened.error()));
    return LoadedModel{std::move(opened->first), opened->second, std::move(removed), {}};
  }
  BuildControl control;
  control.stop = stop;
  auto built = build_model_from_rvt(*bytes, display_name, true, control);
  if (!built) return std::unexpected(std::move(built.error()));
  return LoadedModel{std::move(built->first), built->second, std::move(removed), {}};
}

LoadResult run_model_load(LoadProgress& progress, const std::filesystem::path& path,
                          std::string_view display_name, std::stop_token stop,
                          const std::function<void()>& on_progress,
                          const std::function<void(LoadedModel&)>& finish,
                          const RevitOpener& open_revit) {
  LoadResult result = std::unexpected(std::string());
  try {
    result = load_model_file(progress, path, display_name, stop, on_progress, open_revit);
    if (result && finish && !stop.stop_requested()) {
      // The finish is the open's last stage and is shown as it begins: the
      // bar would otherwise stand where the read left it.
      if (progress.percent.load(std::memory_order_relaxed) < kFinishingPercent) {
        progress.percent.store(kFinishingPercent, std::memory_order_relaxed);
        if (on_progress) on_progress();
      }
      finish(*result);
    }
  } catch (const std::bad_alloc&) {
    // A build that runs out of memory must not take the editor with it.
    result = std::unexpected(std::string(tr("Для исходного RVT не хватает памяти.")));
  }
  if (result && choose_load_builder(display_name) == LoadBuilder::Revit) result->model.path = path;
  json::release_thread_digest_state();
  return result;
}

std::unique_ptr<ModelLoadJob> ModelLoadJob::start(std::filesystem::path path, LoadHooks hooks) {
  auto state = std::make_shared<State>();
  std::string name = load_display_name(path);
  std::thread([state, path = std::move(path), name, hooks = std::move(hooks)]() mutable {
    const std::function<void()>& wake = hooks.wake;
    // A stopped job's progress interests nobody.
    const std::function<void()> on_progress = [&state, &wake] {
      if (wake && !state->stop.stop_requested()) wake();
    };
    LoadResult result = run_model_load(state->progress, path, name, state->stop.get_token(),
                                       on_progress, hooks.finish, hooks.open_revit);
    // Nobody listens to a stopped job: its model goes now, not when the
    // last handle does.
    if (state->stop.stop_requested()) return;
    {
      const std::lock_guard lock(state->mutex);
      state->message = std::move(result);
      state->arrived.notify_all();
    }
    // After the message is in place, so the frame it wakes finds it.
    if (wake) wake();
  }).detach();
  return std::unique_ptr<ModelLoadJob>(new ModelLoadJob(std::move(name), std::move(state)));
}

ModelLoadJob::~ModelLoadJob() { cancel(); }

void ModelLoadJob::cancel() { state_->stop.request_stop(); }

std::optional<LoadResult> ModelLoadJob::poll() { return wait_for(std::chrono::milliseconds(0)); }

std::optional<LoadResult> ModelLoadJob::wait_for(std::chrono::milliseconds timeout) {
  std::unique_lock lock(state_->mutex);
  if (!state_->arrived.wait_for(lock, timeout,
                                [&] { return state_->message.has_value() || state_->taken; }) ||
      state_->taken)
    return std::nullopt;
  state_->taken = true;
  std::optional<LoadResult> out = std::move(state_->message);
  state_->message.reset();
  return out;
}

void ModelLoader::start(std::filesystem::path path, LoadHooks hooks) {
  job_.reset();  // stops the superseded job; its message is never taken
  job_ = ModelLoadJob::start(std::move(path), std::move(hooks));
}

std::optional<LoadResult> ModelLoader::poll() { return wait_for(std::chrono::milliseconds(0)); }

std::optional<LoadResult> ModelLoader::wait_for(std::chrono::milliseconds timeout) {
  if (!job_) return std::nullopt;
  auto message = job_->wait_for(timeout);
  if (message) job_.reset();
  return message;
}

}  // namespace dorvek
