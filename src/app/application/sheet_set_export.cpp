#include <atomic>
#include <memory>
#include <stop_token>
#include <string>
#include <vector>

#include <fmt/format.h>
#include <imgui.h>

#include "src/app/application/app.hpp"
#include "src/app/application/app_panels.hpp"
#include "src/app/application/export_job.hpp"
#include "src/app/application/open_model.hpp"
#include "src/app/application/view_exports.hpp"
#include "src/app/jobs/start_job.hpp"
#include "src/app/native_sheet/floor_plan_linework.hpp"
#include "src/app/native_sheet/publish/sheet_pdf_set_ui.hpp"
#include "src/export/sheet_publish/sheet_set_pdf.hpp"
#include "src/i18n/tr.hpp"
#include "src/log/log.hpp"

namespace dorvek {

namespace {

// The pages drawn, or why not; the snapshot they were drawn from goes with
// them, so that the save's guards are those of the model the pages show.
struct SheetSetOutcome {
  std::expected<native_sheet::SheetSetPdf, std::string> published;
  std::shared_ptr<const Model> snapshot;
};

const char* const kModelChanged = "Модель изменилась. Подготовьте PDF ещё раз.";

// On the interface thread: pages of a model edited since they were begun
// show what no longer is, so they are not offered for saving.
void collect_sheet_set(App& app, const Model* drawn_from, std::uint64_t revision,
                       SheetSetOutcome outcome) {
  app.document.sheet_set_job.reset();
  app.document.sheet_set_done.reset();
  auto& window = app.document.sheet_package_window;
  if (!window) return;
  window->progress.reset();
  if (!app.model || app.model.get() != drawn_from || app.model->revision != revision) {
    window->message = std::string(tr(kModelChanged));
    return;
  }
  if (!outcome.published) {
    window->message = std::move(outcome.published.error());
    return;
  }
  window->message.reset();
  window->result = native_sheet::SheetPackage{std::move(outcome.published->bytes),
                                              std::move(outcome.published->warnings),
                                              std::move(outcome.snapshot)};
}

void drop_sheet_set_job(App& app) {
  if (app.document.sheet_set_job) app.document.sheet_set_job.cancel();
  app.document.sheet_set_job.reset();
  app.document.sheet_set_done.reset();
}

}  // namespace

void open_sheet_package(App& app, std::optional<ElementId> shown) {
  if (!app.model) return;
  drop_sheet_set_job(app);
  app.document.sheet_package_window = native_sheet::new_sheet_package(*app.model, shown);
}

void prepare_sheet_package(App& app) {
  auto& window = app.document.sheet_package_window;
  if (!app.model || !window) return;
  if (app.document.sheet_set_job) {
    window->message = std::string(tr("Экспорт уже идёт: дождитесь его окончания."));
    return;
  }
  app.sync_with_model_revision();
  refresh_sheet_package(*window, *app.model);
  window->result.reset();
  window->message.reset();
  // The chosen sheets in the chosen order, drawn on a worker from a copy of
  // the model: the window goes on drawing and editing meanwhile. What a
  // page cannot show is drawn without and listed.
  std::vector<ElementId> ids = native_sheet::included_sheets(*window);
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
          log_info("sheet set: sheet {} of {}", sheets_done + 1, count);
          control.report_progress(static_cast<std::uint8_t>(count ? 100 * sheets_done / count : 0));
        };
        auto published = native_sheet::publish_sheet_set_pdf(*snapshot, request);
        return SheetSetOutcome{std::move(published), std::move(snapshot)};
      },
      [&app, drawn_from = app.model.get(),
       revision = app.model->revision](SheetSetOutcome outcome) {
        collect_sheet_set(app, drawn_from, revision, std::move(outcome));
      },
      [](std::string text) {
        return SheetSetOutcome{std::unexpected(std::move(text)), nullptr};
      });
  if (!job.start_error().empty()) {
    window->message = job.start_error();
    return;
  }
  window->progress = done;
  app.document.sheet_set_job = std::move(job);
  app.document.sheet_set_done = std::move(done);
  app.document.sheet_set_count = count;
}

void save_sheet_package(App& app) {
  auto& window = app.document.sheet_package_window;
  if (!app.model || !window || !window->result) return;
  if (app.document.export_job) {
    window->message = std::string(tr("Экспорт уже идёт: дождитесь его окончания."));
    return;
  }
  if (!app.file_dialogs) {
    window->message = std::string(tr("Окно сохранения файла недоступно: экспорт не записан."));
    return;
  }
  const native_sheet::SheetPackage& pdf = *window->result;
  std::string left_out = pdf.omitted.empty()
                             ? std::string()
                             : fmt::format("{}: {}.", tr("Эти части листов не войдут в PDF"),
                                           fmt::join(pdf.omitted, "; "));
  // The prepared PDF stays in the window: a cancelled or refused save can
  // be tried again without drawing the pages anew.
  app.document.export_job = start_file_write_job(
      app.jobs, app.file_dialogs, pdf.drawn_from, "pdf", model_name(*app.model) + " - Sheets",
      pdf.bytes, app.context.request_frame,
      [&app, left_out = std::move(left_out)](ExportJobResult result) {
        if (result.outcome == ExportJobResult::Outcome::Written) result.left_out = left_out;
        report_export(app, std::move(result));
      });
}

void cancel_sheet_set_pdf(App& app) {
  if (!app.document.sheet_set_job) return;
  drop_sheet_set_job(app);
  if (auto& window = app.document.sheet_package_window) window->progress.reset();
  app.status = std::string(tr("Экспорт отменён."));
}

void sheet_package_window_ui(App& app) {
  auto& window = app.document.sheet_package_window;
  if (!window) return;
  // Another model, or none: the set belongs to a document no longer open.
  if (!app.model || !native_sheet::sheet_package_of(*window, *app.model)) {
    drop_sheet_set_job(app);
    window.reset();
    return;
  }
  // An edit since the list or the PDF was made: what was prepared shows
  // what no longer is.
  if (app.model->revision != window->revision) {
    const bool stale = window->result || window->progress;
    if (window->progress) drop_sheet_set_job(app);
    window->result.reset();
    window->progress.reset();
    refresh_sheet_package(*window, *app.model);
    if (stale) window->message = std::string(tr(kModelChanged));
  }
  bool open = true;
  const ImGuiViewport* viewport = ImGui::GetMainViewport();
  ImGui::SetNextWindowPos({viewport->Pos.x + viewport->Size.x / 2, viewport->Pos.y + 80},
                          ImGuiCond_Appearing, {0.5f, 0});
  native_sheet::SheetPackageRequests asked;
  const std::string title = std::string(tr("Комплект листов в PDF")) + "###native-sheet-package";
  if (ImGui::Begin(title.c_str(), &open,
                   ImGuiWindowFlags_NoCollapse | ImGuiWindowFlags_NoSavedSettings |
                       ImGuiWindowFlags_AlwaysAutoResize))
    asked = native_sheet::sheet_pdf_set_ui(*window);
  ImGui::End();
  if (asked.cancel || !open) {
    drop_sheet_set_job(app);
    window.reset();
    return;
  }
  if (asked.prepare) prepare_sheet_package(app);
  if (asked.save) save_sheet_package(app);
}

}  // namespace dorvek
