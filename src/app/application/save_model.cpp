// The save command of the window: the open model's native save written into
// its file, or into another one the user chose.

#include <filesystem>
#include <system_error>

#include "src/app/application/app.hpp"
#include "src/app/views/views_state.hpp"
#include "src/files/file_dialogs.hpp"
#include "src/files/safe_write.hpp"
#include "src/i18n/tr.hpp"
#include "src/i18n/unicode_text.hpp"
#include "src/linked_models/link_registry.hpp"
#include "src/linked_models/live_links.hpp"
#include "src/log/log.hpp"
#include "src/model/model.hpp"
#include "src/model/save/save_native.hpp"
#include "src/review_issues/review_saves.hpp"

namespace dorvek {
namespace {

namespace fs = std::filesystem;

// The extension the save dialog offers: the file's own, else the kind of
// the document, else "rvt".
std::string save_extension(const Model& model) {
  if (model.path) {
    std::string ext = fs::path(*model.path).extension().string();
    if (!ext.empty()) ext.erase(0, 1);
    if (!ext.empty() && is_valid_utf8(ext)) return ext;
  }
  return model.document_kind.value_or("rvt");
}

fs::path canonical_compare_path(const fs::path& path) {
  std::error_code ec;
  fs::path canonical = fs::canonical(path, ec);
  if (!ec) return canonical;
  fs::path parent =
      fs::canonical(path.parent_path().empty() ? fs::path(".") : path.parent_path(), ec);
  if (!ec) return parent / path.filename();
  return path;
}

bool same_file(const fs::path& a, const fs::path& b) {
  return a == b || canonical_compare_path(a) == canonical_compare_path(b);
}

}  // namespace

UnwritableEdits App::unsaved_window_changes() const {
  UnwritableEdits changes;
  if (sheets != sheets_at_open)
    changes.push_back({std::string(tr("Изменённые листы")),
                       std::string(tr("отсутствует нативная запись компоновки"))});
  return changes;
}

std::optional<std::string> App::report_unwritable_edits(const UnwritableEdits& unwritable) const {
  UnwritableEdits all = unwritable;
  for (UnwritableEdit& change : unsaved_window_changes()) all.push_back(std::move(change));
  return unwritable_edits_report(all);
}

std::optional<std::string> App::update_review_store_after_save(
    const std::optional<fs::path>& old_path, std::optional<ReviewSaveLock> lock,
    const std::string& revision_digest) {
  if (!model) return std::string(tr("Откройте модель."));
  const SavedInto into = !old_path                                           ? SavedInto::FirstFile
                         : model->path && same_file(*old_path, *model->path) ? SavedInto::OwnFile
                                                                             : SavedInto::OtherFile;
  auto updated =
      update_review_after_save(review_store, *model, into, std::move(lock), revision_digest);
  if (!updated) return std::move(updated.error());
  return std::nullopt;
}

void App::write_transferred_instance(std::vector<std::uint8_t> bytes, std::int64_t placed_id) {
  if (!model) {
    status = std::string(tr("Нет открытого проекта"));
    return;
  }
  if (!file_dialogs) return;
  const std::optional<fs::path> target =
      pick_save_file(*file_dialogs, "rvt", tr_format("{0}_экземпляр_{1}", model->name, placed_id));
  if (!target) return;  // cancelled
  if (model->path && same_file(*target, *model->path)) {
    status = std::string(tr("Для экземпляра выберите отдельный выходной файл."));
    return;
  }
  auto written = write_file_atomic(target, bytes, true);
  if (!written) {
    dialogs.error_notice = ErrorNotice{std::string(tr("Файл не записан")), written.error()};
    return;
  }
  status = tr_format("Нативный экземпляр {0} записан в {1}.", placed_id, *written);
}

void App::save_to_rvt(bool save_as) {
  if (!model) return;
  // One save at a time, the window's or an agent's: a second one would race
  // the first for the same file and its lock.
  if (save_running()) {
    status = std::string(tr("Сохранение уже идёт: дождитесь его окончания."));
    return;
  }
  // A model being opened replaces this one: the save would be collected
  // into a document that is gone.
  if (document.model_load.active() || document.agent_open_running) {
    status = std::string(tr("Модель открывается: сохраните после окончания открытия."));
    return;
  }
  store_project_data_in_model();

  std::optional<fs::path> target;
  if (!save_as && model->path) {
    target = model->path;
  } else {
    if (!file_dialogs) {
      status = std::string(tr("Окно сохранения файла недоступно: модель не сохранена."));
      return;
    }
    target = pick_save_file(*file_dialogs, save_extension(*model), model->name);
    if (!target) return;  // cancelled
  }

  WindowSaveRequest request;
  request.own_file = model->path && same_file(*target, *model->path);
  if (request.own_file) {
    auto rebound = ReviewStore::lock_for_save(review_store, *model);
    if (!rebound) {
      dialogs.error_notice = ErrorNotice{std::string(tr("Замечания модели")), rebound.error()};
      return;
    }
    request.review_lock = std::move(*rebound);
    const auto [length, crc] = model->saved_file
                                   ? std::pair{model->saved_file->length, model->saved_file->crc32}
                                   : model->baseline_file_stamp();
    request.expected_on_disk = SavedFile{length, crc};
    request.target = canonical_compare_path(*model->path);
  } else {
    request.target = *target;
    request.open_file = model->path;
  }
  request.window_changes = unsaved_window_changes();
  // The worker saves a copy: the window goes on drawing and editing, and
  // what is written is the revision of this moment; later changes stay
  // unsaved in the open model.
  request.model = std::make_shared<const Model>(*model);
  document.window_save =
      start_window_save(jobs, std::move(request), model->name, context.request_frame,
                        window_saver ? window_saver : run_window_save,
                        [this, source = model.get(), chosen = *target](WindowSaveResult done) {
                          collect_window_save(std::move(done), source, chosen);
                          apply_held_changes();
                        });
  log_info("saving {} in the background", target->string());
}

bool App::save_running() const {
  return document.window_save.active() || document.agent_save_running;
}

void App::collect_window_save(WindowSaveResult done, const Model* source, const fs::path& target) {
  if (done.refusal) {
    log_warn("the save of {} was refused: {}", target.string(), done.refusal->detail);
    dialogs.error_notice =
        ErrorNotice{std::move(done.refusal->title), std::move(done.refusal->detail)};
    return;
  }
  // Only the document the save started from is marked saved (no open
  // replaces it while a save runs, but a load started before may).
  if (!model || model.get() != source) {
    status =
        std::string(tr("Файл записан, но в окне уже другая модель: она не отмечена сохранённой."));
    return;
  }
  const std::optional<fs::path> old_path = model->path;
  const bool own_file = old_path && same_file(target, *old_path);
  model->path = target;
  model->saved_file = done.written;
  model->saved_revision = done.revision;
  model->saved_wall_axes = std::move(done.saved_wall_axes);
  // The sheet list is not touched: a save with changed sheets is refused,
  // so `sheets_at_open` is what was saved, and sheets changed since stay
  // unsaved.
  status = tr_format("Сохранено «{0}», Revit {1}.", model->name, model->rvt_version.value_or(0));
  if (done.join_hint) status += " " + *done.join_hint;
  if (const auto kept = editor_section_only_note(*model)) status += " " + *kept;
  // The sections, elevations and cameras drawn on the plans have no writer:
  // a save that keeps quiet of them would let a user close and lose them.
  std::size_t session_views = views->camera_views.size();
  for (const CompassElevation& e : views->elevation_views)
    if (e.name_key.empty()) ++session_views;
  if (session_views != 0)
    status += " " + tr_format(
                        "Виды, нарисованные на плане ({0}), в файл не записаны: они живут "
                        "только в этом сеансе.",
                        session_views);
  log_info("saved {} ({} bytes)", target.string(), done.written.length);
  if (auto review = update_review_store_after_save(old_path, std::move(done.review_lock),
                                                   done.revision_digest))
    dialogs.error_notice = ErrorNotice{std::string(tr("Замечания модели")), *review};
  // The project saved under another name keeps its links, as it keeps its
  // elements.
  if (!own_file)
    if (auto refused = links::carry_links_to_saved_path(links.live.get(), old_path, *model->path))
      dialogs.error_notice = ErrorNotice{std::string(tr("Связанные файлы Revit")), *refused};
}

}  // namespace dorvek
