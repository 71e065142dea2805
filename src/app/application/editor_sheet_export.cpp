/*
 * Exports one of the editor's sheets as SVG or PDF. The plan of the sheet's level is drawn and the
 * whole file built in memory first; a job then receives the finished bytes together with the file
 * dialogs, and its result comes back through a callback to report_export. A refusal after the
 * first two checks leaves its reason in app.status and starts no job.
 */
#include "src/app/application/editor_sheet_export.hpp"

#include <string>
#include <utility>
#include <vector>

#include "src/app/application/app.hpp"
#include "src/app/application/editor_sheet_page.hpp"
#include "src/app/application/sheet_settings_host.hpp"
#include "src/app/application/view_exports.hpp"
#include "src/app/dialogs/sheet_settings_row.hpp"
#include "src/i18n/tr.hpp"

namespace dorvek {

void start_editor_sheet_export(App& app, std::size_t index, ExportFormat format) {
  if (!app.model || index >= app.sheets.size()) return;
  if (format != ExportFormat::Svg && format != ExportFormat::Pdf) return;
  // There is one slot for an export job, so a second export is turned away instead of replacing
  // the running one.
  if (app.document.export_job) {
    app.status = std::string(tr("Экспорт уже идёт: дождитесь его окончания."));
    return;
  }
  if (!app.file_dialogs) {
    app.status = std::string(tr("Окно сохранения файла недоступно: экспорт не записан."));
    return;
  }
  const SheetDef& sheet = app.sheets[index];
  // Must come before plan_drawing, which is given this index.
  if (sheet.level_index >= app.model->levels.size()) {
    app.status = tr_format("Лист «{0}» не выведен: выберите этаж, план которого он показывает.",
                           sheet.number);
    return;
  }
  app.sync_with_model_revision();
  const ProModelData& data = app.project_dialogs.project_data;
  const PlanDrawing plan = plan_drawing(app, static_cast<std::size_t>(sheet.level_index), false);
  const VectorDrawing drawing = plan.drawing();
  const EditorSheetPage page{.number = sheet.number,
                             .title = sheet.name,
                             .scale_text = sheet_scale_text(sheet.scale),
                             .format = stored_sheet_format(data, index),
                             .schedule = stored_sheet_schedule(data, index)};
  const std::string text =
      editor_sheet_file(*app.model, page, drawing, format == ExportFormat::Pdf);
  if (text.empty()) {
    app.status = tr_format("Лист «{0}» не выведен: файл листа не собран.", sheet.number);
    return;
  }
  // Counted now, because the drawing is local and gone by the time the job reports.
  const std::size_t non_finite = count_non_finite_items(drawing);
  std::string left_out =
      non_finite == 0
          ? std::string()
          : tr_format("Не вошли в файл элементы чертежа с нечисловыми координатами: {0}.",
                      non_finite);
  // The text is copied into the job's bytes and left_out moves into the callback, but app is held
  // by reference and must outlive the job.
  app.document.export_job = start_file_write_job(
      app.jobs, app.file_dialogs, export_snapshot(*app.model),
      std::string(format == ExportFormat::Svg ? "svg" : "pdf"), sheet.number + " - " + sheet.name,
      std::vector<std::uint8_t>(text.begin(), text.end()), app.context.request_frame,
      [&app, left_out = std::move(left_out)](ExportJobResult result) {
        // Only a written file gets the note on omitted items; other outcomes are reported without
        // it.
        if (result.outcome == ExportJobResult::Outcome::Written) result.left_out = left_out;
        report_export(app, std::move(result));
      });
}

}  // namespace dorvek
