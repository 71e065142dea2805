#include "src/app/application/window_save_job.hpp"

#include <algorithm>
#include <new>
#include <span>
#include <utility>
#include <vector>

#include "quelmar/base/file_bytes.hpp"
#include "quelmar/container/crc32.hpp"
#include "src/app/jobs/start_job.hpp"
#include "src/files/safe_write.hpp"
#include "src/i18n/tr.hpp"
#include "src/model/model.hpp"
#include "src/model/save/save_native.hpp"
#include "src/model/save/wall_join_hint.hpp"
#include "src/model/saved_wall_axes.hpp"
#include "src/review_issues/review_source.hpp"

namespace dorvek {

std::optional<std::string> unwritable_edits_report(const UnwritableEdits& all) {
  // Edits refused alike (fifty drawn lines in a release the writer does
  // not take) are one line with their count, where each was first met.
  std::vector<std::pair<const UnwritableEdit*, std::size_t>> grouped;
  for (const UnwritableEdit& edit : all) {
    const auto same = std::find_if(grouped.begin(), grouped.end(), [&](const auto& g) {
      return g.first->label == edit.label && g.first->reason == edit.reason;
    });
    if (same != grouped.end())
      ++same->second;
    else
      grouped.emplace_back(&edit, 1);
  }
  std::string lines;
  for (const auto& [edit, count] : grouped) {
    if (!lines.empty()) lines += '\n';
    lines += "\u2022 " + edit->label;
    if (count > 1) lines += " (" + std::to_string(count) + ")";
    lines += " \u2014 " + edit->reason;
  }
  if (lines.empty()) return std::nullopt;
  return tr_format("Для полной записи в Revit требуется обработать следующие изменения.\n{0}",
                   lines);
}

WindowSaveResult run_window_save(WindowSaveRequest request) {
  WindowSaveResult result;
  result.review_lock = std::move(request.review_lock);
  result.target = request.target;
  const auto refuse = [&result](std::string_view title, std::string detail) {
    result.refusal = WindowSaveResult::Refusal{std::string(tr(title)), std::move(detail)};
    return std::move(result);
  };
  const Model& model = *request.model;
  auto saved = save_native(model);
  if (!saved) return refuse("Ошибка записи RVT", std::move(saved.error()));
  UnwritableEdits lost = saved->unwritable;
  for (UnwritableEdit& change : request.window_changes) lost.push_back(std::move(change));
  if (auto report = unwritable_edits_report(lost))
    return refuse("Изменения остались в открытой модели", std::move(*report));

  // The bytes as one span; a model read from its file on demand that has
  // nothing to write is read whole here.
  std::vector<std::uint8_t> read_whole;
  std::span<const std::uint8_t> bytes_view;
  if (saved->bytes.reads_on_demand()) {
    auto copied = quelmar::take_whole(saved->bytes);
    if (!copied) return refuse("Ошибка записи RVT", copied.error().display());
    read_whole = std::move(*copied);
    bytes_view = read_whole;
  } else {
    bytes_view = saved->bytes.span();
  }

  if (request.own_file) {
    if (auto written =
            save_file_with_lock(request.target, bytes_view, request.expected_on_disk.length,
                                request.expected_on_disk.crc32);
        !written)
      return refuse("Файл не записан", std::move(written.error()));
  } else if (auto written = replace_file_with_lock(request.target, bytes_view, request.open_file);
             !written) {
    // Another existing file is replaced only under its own lock, and keeps
    // its content in its backup.
    return refuse("Не удалось сохранить", std::move(written.error()));
  }
  // What marks the model saved, taken from the copy that was written: the
  // open model may have changed meanwhile, and those changes stay unsaved.
  result.written = SavedFile{bytes_view.size(), quelmar::crc32(bytes_view)};
  result.revision_digest = revision_digest(bytes_view);
  result.revision = model.revision;
  result.join_hint = wall_join_hint(model);
  result.saved_wall_axes = wall_axes_to_save(model);
  return result;
}

JobHandle start_window_save(JobBoard& board, WindowSaveRequest request, std::string display_name,
                            std::function<void()> wake, WindowSaveWork work,
                            std::move_only_function<void(WindowSaveResult)> collect) {
  std::string waited = "the save of " + display_name;
  return start_job(
      board,
      JobOptions(std::move(display_name), std::move(wake))
          .when_dropped(JobDrop::Wait)
          .waited_as(std::move(waited))
          .thread_named("dorvek-save"),
      [request = std::move(request), work = std::move(work)](JobControl&) mutable {
        try {
          return work(std::move(request));
        } catch (const std::bad_alloc&) {
          // A project too large for memory must not take the editor with it;
          // nothing was written (the safe write renames only a whole file).
          WindowSaveResult result;
          result.refusal =
              WindowSaveResult::Refusal{std::string(tr("Ошибка записи RVT")),
                                        std::string(tr("Для исходного RVT не хватает памяти."))};
          return result;
        }
      },
      std::move(collect),
      [](std::string text) {
        WindowSaveResult result;
        result.refusal =
            WindowSaveResult::Refusal{std::string(tr("Ошибка записи RVT")), std::move(text)};
        return result;
      });
}

}  // namespace dorvek
