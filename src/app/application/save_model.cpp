// The save command of the window: the open model's native save written into
// its file, or into another one the user chose.

#include <filesystem>
#include <system_error>

#include <spdlog/spdlog.h>

#include "src/app/application/app.hpp"
#include "src/files/file_dialogs.hpp"
#include "src/files/safe_write.hpp"
#include "src/i18n/tr.hpp"
#include "src/i18n/unicode_text.hpp"
#include "src/linked_models/live_links.hpp"
#include "src/model/model.hpp"
#include "src/model/save/save_native.hpp"
#include "src/model/save/wall_join_hint.hpp"

namespace dorvek {
namespace {

namespace fs = std::filesystem;

// The extension the save dialog offers: the file's own, else the kind of
// the document, else "rvt".
std::string save_extension(const Model& model) {
  if (model.path) {
    std::string ext = model.path->extension().string();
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
  std::string lines;
  UnwritableEdits all = unwritable;
  for (UnwritableEdit& change : unsaved_window_changes()) all.push_back(std::move(change));
  for (const UnwritableEdit& edit : all) {
    if (!lines.empty()) lines += '\n';
    lines += "\u2022 " + edit.label + " \u2014 " + edit.reason;
  }
  if (lines.empty()) return std::nullopt;
  return tr_format("Для полной записи в Revit требуется обработать следующие изменения.\n{0}",
                   lines);
}

std::optional<std::string> App::update_review_store_after_save(
    const std::optional<fs::path>& old_path, std::optional<ReviewSaveLock> lock) {
  if (!model) return std::string(tr("Откройте модель."));
  const bool same = old_path && model->path && same_file(*old_path, *model->path);
  if (!same) {
    // A history never follows a save under another name: the new path's
    // own history opens on next use.
    review_store.reset();
    return std::nullopt;
  }
  if (review_store && !lock) return std::string("Review save lock unavailable.");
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
    error_notice = ErrorNotice{std::string(tr("Файл не записан")), written.error()};
    return;
  }
  status = tr_format("Нативный экземпляр {0} записан в {1}.", placed_id, *written);
}

void App::save_to_rvt(bool save_as) {
  store_project_data_in_model();
  if (!model) return;
  auto saved = save_native(*model);
  if (!saved) {
    error_notice = ErrorNotice{std::string(tr("Ошибка записи RVT")), saved.error()};
    return;
  }
  if (auto lost = report_unwritable_edits(saved->unwritable)) {
    error_notice = ErrorNotice{std::string(tr("Изменения остались в открытой модели")), *lost};
    return;
  }

  std::optional<fs::path> target;
  if (!save_as && model->path) {
    target = model->path;
  } else {
    if (!file_dialogs) return;
    target = pick_save_file(*file_dialogs, save_extension(*model), model->name);
    if (!target) return;  // cancelled
  }

  // The bytes as one span; a model read from its file on demand that has
  // nothing to write is read whole here.
  std::vector<std::uint8_t> read_whole;
  std::span<const std::uint8_t> bytes_view;
  if (saved->bytes.reads_on_demand()) {
    auto copied = saved->bytes.copy();
    if (!copied) {
      error_notice = ErrorNotice{std::string(tr("Ошибка записи RVT")), copied.error().display()};
      return;
    }
    read_whole = std::move(*copied);
    bytes_view = read_whole;
  } else {
    bytes_view = saved->bytes.span();
  }

  const bool own_file = model->path && same_file(*target, *model->path);
  std::optional<ReviewSaveLock> review_lock;
  if (own_file) {
    auto rebound = ReviewStore::rebind_to_saved_path(review_store, model->path);
    if (!rebound) {
      error_notice = ErrorNotice{std::string(tr("Замечания модели")), rebound.error()};
      return;
    }
    review_lock = std::move(*rebound);
    const auto [length, crc] = model->saved_file
                                   ? std::pair{model->saved_file->length, model->saved_file->crc32}
                                   : model->baseline_file_stamp();
    if (auto written =
            save_file_with_lock(canonical_compare_path(*model->path), bytes_view, length, crc);
        !written) {
      error_notice = ErrorNotice{std::string(tr("Файл не записан")), written.error()};
      return;
    }
  } else if (auto written = replace_file_with_lock(*target, bytes_view, model->path); !written) {
    // Another existing file is replaced only under its own lock, and keeps
    // its content in its backup.
    error_notice = ErrorNotice{std::string(tr("Не удалось сохранить")), written.error()};
    return;
  }

  const std::optional<fs::path> old_path = model->path;
  const std::optional<std::string> join_hint = wall_join_hint(*model);
  model->path = *target;
  note_saved_file(*model, bytes_view);
  sheets_at_open = sheets;
  status = tr_format("Сохранено «{0}», Revit {1}.", model->name, model->rvt_version.value_or(0));
  if (join_hint) status += " " + *join_hint;
  spdlog::info("saved {} ({} bytes)", target->string(), bytes_view.size());
  if (auto review = update_review_store_after_save(old_path, std::move(review_lock)))
    error_notice = ErrorNotice{std::string(tr("Замечания модели")), *review};
  // The project saved under another name keeps its links, as it keeps its
  // elements.
  if (!own_file && live_links && live_links->host_path)
    if (auto refused = live_links->carry_to(*model->path))
      error_notice = ErrorNotice{std::string(tr("Связанные файлы Revit")), *refused};
}

}  // namespace dorvek
