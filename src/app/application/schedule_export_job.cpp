/*
 * Runs a schedule export as a background job: the job asks for a path, builds the CSV or XLSX
 * bytes in memory and hands them to the shared export writer. The dialogs, the model snapshot and
 * the table are moved into the job's closure, so they live as long as it does. The outcome goes
 * back to the caller as an ExportJobResult through `collect`.
 */
#include "src/app/application/schedule_export_job.hpp"

#include <new>
#include <utility>

#include "src/app/application/desktop_file_dialogs.hpp"
#include "src/app/application/view_exports.hpp"
#include "src/app/jobs/start_job.hpp"
#include "src/export/schedules/schedule_csv.hpp"
#include "src/export/schedules/schedule_xlsx.hpp"
#include "src/i18n/tr.hpp"
#include "src/model/model.hpp"

namespace dorvek {
std::string schedule_file_name(const Model& model, const std::string& category) {
  return model.name + "_" + category;
}

ExportJobResult export_schedule_file(const Model& model, const ScheduleTable& table,
                                     ScheduleFileKind kind, const std::filesystem::path& path) {
  std::vector<std::uint8_t> bytes;
  try {
    if (kind == ScheduleFileKind::Csv) {
      const std::string text = write_schedule_csv(table);
      bytes.assign(text.begin(), text.end());
    } else {
      auto workbook = write_schedule_xlsx(table);
      if (!workbook) return ExportJobResult::failed(std::move(workbook.error()));
      bytes = std::move(*workbook);
    }
  } catch (const std::bad_alloc&) {
    // No byte has been written yet at this point, so a file already at `path` is left as it was.
    return ExportJobResult::failed(std::string(tr("Для экспорта не хватает памяти.")));
  }
  return write_export_file(model, path, bytes);
}

JobHandle start_schedule_export_job(JobBoard& board, std::shared_ptr<FileDialogs> dialogs,
                                    std::shared_ptr<const Model> snapshot, ScheduleTable table,
                                    ScheduleFileKind kind, std::function<void()> wake,
                                    std::move_only_function<void(ExportJobResult)> collect) {
  return start_job(
      board, JobOptions("schedule export", std::move(wake)).thread_named("dorvek-schedule"),
      [dialogs = std::move(dialogs), snapshot = std::move(snapshot), table = std::move(table),
       kind](JobControl&) {
        // A dialog closed without a choice and without an error returns this default result
        // unchanged.
        ExportJobResult result;
        const std::optional<std::filesystem::path> chosen =
            pick_save_file(*dialogs, kind == ScheduleFileKind::Csv ? "csv" : "xlsx",
                           schedule_file_name(*snapshot, table.category));
        if (chosen) {
          result = export_schedule_file(*snapshot, table, kind, *chosen);
        } else if (const auto* desktop = dynamic_cast<const DesktopFileDialogs*>(dialogs.get());
                   desktop && !desktop->last_error().empty()) {
          // An absent path means either that the user cancelled or that the dialog failed to open.
          // The error text is read through DesktopFileDialogs, so the cast is what tells the two
          // apart.
          result = ExportJobResult::failed(
              tr_format("Окно сохранения файла не открылось ({0}).", desktop->last_error()));
        }
        return result;
      },
      std::move(collect), &ExportJobResult::failed);
}

}  // namespace dorvek
