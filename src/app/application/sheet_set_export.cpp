#include <atomic>
#include <memory>
#include <stop_token>
#include <string>
#include <vector>

#include <fmt/format.h>
#include <spdlog/spdlog.h>

#include "src/app/application/app.hpp"
#include "src/app/application/app_panels.hpp"
#include "src/app/application/export_job.hpp"
#include "src/app/application/open_model.hpp"
#include "src/app/application/view_exports.hpp"
#include "src/app/jobs/start_job.hpp"
#include "src/app/native_sheet/floor_plan_linework.hpp"
#include "src/export/sheet_publish/sheet_set_pdf.hpp"
#include "src/i18n/tr.hpp"

namespace dorvek {

namespace {

// The pages drawn, or why not; the snapshot they were drawn from goes with
// them, so that its file name and the save's guards are those of the model
// the pages show.
struct SheetSetOutcome {
  std::expected<native_sheet::SheetSetPdf, std::string> published;
  std::shared_ptr<const Model> snapshot;
};

// On the interface thread: pages of a model edited since they were begun
// show what no longer is, so they are not offered for saving.
void collect_sheet_set(App& app, const Model* drawn_from, std::uint64_t revision,
                       SheetSetOutcome outcome) {
  app.document.sheet_set_job.reset();
  app.document.sheet_set_done.reset();
  if (!app.model || app.model.get() != drawn_from || app.model->revision != revision) {
    app.dialogs.error_notice =
        ErrorNotice{std::string(tr("Экспорт не записан")),
                    std::string(tr("Модель изменилась. Подготовьте PDF ещё раз."))};
    return;
  }
  if (!outcome.published) {
    app.dialogs.error_notice =
        ErrorNotice{std::string(tr("Экспорт не записан")), outcome.published.error()};
    return;
  }
  if (app.document.export_job) {
    app.status = std::string(tr("Экспорт уже идёт: дождитесь его окончания."));
    return;
  }
  native_sheet::SheetSetPdf& pdf = *outcome.published;
  std::string left_out = pdf.warnings.empty()
                             ? std::string()
                             : fmt::format("{}: {}.", tr("Эти части листов не войдут в PDF"),
                                           fmt::join(pdf.warnings, "; "));
  app.document.export_job = start_file_write_job(
      app.jobs, app.file_dialogs, std::move(outcome.snapshot), "pdf",
      model_name(*app.model) + " - Sheets", std::move(pdf.bytes), app.context.request_frame,
      [&app, left_out = std::move(left_out)](ExportJobResult result) {
        if (result.outcome == ExportJobResult::Outcome::Written) result.left_out = left_out;
        report_export(app, std::move(result));
      });
}

}  // namespace

void export_sheet_set_pdf(App& app) {
  if (!app.model) return;
  if (app.document.export_job || app.document.sheet_set_job) {
    app.status = std::string(tr("Экспорт уже идёт: дождитесь его окончания."));
    return;
  }
  if (!app.file_dialogs) {
    app.status = std::string(tr("Окно сохранения файла недоступно: экспорт не записан."));
    return;
  }
  // Every sheet of the document, in the order the project browser lists
  // them, drawn on a worker from a copy of the model: the window goes on
  // drawing and editing meanwhile. What a page cannot show is drawn
  // without and listed.
  std::vector<ElementId> ids;
  for (const auto& [id, sheet] : app.model->native_sheets) ids.push_back(id);
  auto done = std::make_shared<std::atomic<std::size_t>>(0);
  const std::size_t count = ids.size();
  JobHandle job = start_job(
      app.jobs, JobOptions("sheet set", app.context.request_frame).thread_named("dorvek-sheets"),
      [snapshot = export_snapshot(*app.model), ids = std::move(ids), done,
       count](JobControl& control) mutable {
        native_sheet::SheetSetRequest request;
        request.sheet_ids = std::move(ids);
        request.plan_linework = floor_plan_linework;
        std::atomic<bool> cancel{false};
        const std::stop_callback stop(control.stop_token(), [&cancel] { cancel = true; });
        request.cancel = &cancel;
        request.progress = [&](std::size_t sheets_done) {
          done->store(sheets_done);
          spdlog::info("sheet set: sheet {} of {}", sheets_done + 1, count);
          control.report_progress(static_cast<std::uint8_t>(count ? 100 * sheets_done / count : 0));
        };
        auto published = native_sheet::publish_sheet_set_pdf(*snapshot, request);
        return SheetSetOutcome{std::move(published), std::move(snapshot)};
      },
      [&app, drawn_from = app.model.get(),
       revision = app.model->revision](SheetSetOutcome outcome) {
        collect_sheet_set(app, drawn_from, revision, std::move(outcome));
      });
  if (!job.start_error().empty()) {
    app.dialogs.error_notice =
        ErrorNotice{std::string(tr("Экспорт не записан")), job.start_error()};
    return;
  }
  app.document.sheet_set_job = std::move(job);
  app.document.sheet_set_done = std::move(done);
  app.document.sheet_set_count = count;
}

void cancel_sheet_set_pdf(App& app) {
  if (!app.document.sheet_set_job) return;
  app.document.sheet_set_job.cancel();
  app.document.sheet_set_job.reset();
  app.document.sheet_set_done.reset();
  app.status = std::string(tr("Экспорт отменён."));
}

}  // namespace dorvek
