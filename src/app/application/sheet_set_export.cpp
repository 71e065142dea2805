#include <string>
#include <vector>

#include <fmt/format.h>

#include "src/app/application/app.hpp"
#include "src/app/application/app_panels.hpp"
#include "src/app/application/export_job.hpp"
#include "src/app/application/open_model.hpp"
#include "src/app/application/view_exports.hpp"
#include "src/app/native_sheet/floor_plan_linework.hpp"
#include "src/app/native_sheet/publish/sheet_set_pdf.hpp"
#include "src/i18n/tr.hpp"

namespace dorvek {

void export_sheet_set_pdf(App& app) {
  if (!app.model) return;
  if (app.document.export_job) {
    app.status = std::string(tr("Экспорт уже идёт: дождитесь его окончания."));
    return;
  }
  if (!app.file_dialogs) {
    app.status = std::string(tr("Окно сохранения файла недоступно: экспорт не записан."));
    return;
  }
  // Every sheet of the document, in the order the project browser lists
  // them; what a page cannot show is drawn without and listed.
  native_sheet::SheetSetRequest request;
  request.plan_linework = floor_plan_linework;
  for (const auto& [id, sheet] : app.model->native_sheets) request.sheet_ids.push_back(id);
  auto published = native_sheet::publish_sheet_set_pdf(*app.model, request);
  if (!published) {
    app.dialogs.error_notice =
        ErrorNotice{std::string(tr("Экспорт не записан")), published.error()};
    return;
  }
  std::string left_out = published->warnings.empty()
                             ? std::string()
                             : fmt::format("{}: {}.", tr("Эти части листов не войдут в PDF"),
                                           fmt::join(published->warnings, "; "));
  app.document.export_job = start_file_write_job(
      app.jobs, app.file_dialogs, export_snapshot(*app.model), "pdf",
      model_name(*app.model) + " - Sheets", std::move(published->bytes), app.context.request_frame,
      [&app, left_out = std::move(left_out)](ExportJobResult result) {
        if (result.outcome == ExportJobResult::Outcome::Written) result.left_out = left_out;
        report_export(app, std::move(result));
      });
}

}  // namespace dorvek
