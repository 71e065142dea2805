/*
 * Closes the open document in two stages: the request decides whether closing may happen now, and
 * the second function does the teardown without asking anything. A running save or unsaved work
 * ends the request early, with the model untouched. The teardown clears state that refers to the
 * model before releasing the model and scene, and both functions return at once when no model is
 * open.
 */
#include "src/app/application/close_document.hpp"

#include <string>

#include "src/app/application/app.hpp"
#include "src/app/application/clash_session.hpp"
#include "src/app/application/document_reset.hpp"
#include "src/app/application/open_model.hpp"
#include "src/app/commands/plan_tool.hpp"
#include "src/app/views/views_state.hpp"
#include "src/i18n/tr.hpp"
#include "src/log/log.hpp"
#include "src/model/model.hpp"
#include "src/plan_view/plan_views.hpp"

namespace dorvek {

void request_close_document(App& app) {
  if (!app.model) return;
  if (app.save_running()) {
    app.status = std::string(tr("Сохранение уже идёт: дождитесь его окончания."));
    return;
  }
  // Tested after the running save, so a document that is both unsaved and being saved gets the
  // status message, not the question.
  if (!app.open_document_is_saved()) {
    app.dialogs.close_unsaved_prompt = true;
    return;
  }
  close_open_document(app);
}

void close_open_document(App& app) {
  if (!app.model) return;
  // Copied now because the status and log lines need the name after the model is released.
  const std::string name(model_name(*app.model));
  app.dialogs.close_unsaved_prompt = false;
  // A model read meanwhile waited for an answer about this one.
  app.parked_model.reset();
  app.dialogs.unsaved_changes_prompt = false;
  app.review_store.reset();
  app.clash_session->check_job.cancel();
  app.clashes.reset();
  app.clash_session->saved_view.reset();
  app.wall_grid_lock.reset();
  // A placement can hold an element id and level data of this model, so it goes together with the
  // tool that would click with it.
  app.command_state.placement = {};
  app.command_state.tool = commands::Tool::initial(commands::ToolKind::Select);
  reset_document_to_new_project(document_block(app));
  // With no document left, the construction window has nothing to build in.
  app.native_construction.open = false;
  app.document.file_job.cancel();
  // This job works on a snapshot of the project, so releasing the model would not end it.
  app.document.sample_instance_job.cancel();

  app.selection.clear();
  ++app.selection_revision;
  ViewsState& views = *app.views;
  if (views.plan_views) views.plan_views->forget();
  views.view_tabs.clear();
  views.active_tab = 0;
  views.tabs_need_focus = true;
  views.current_3d_view = ViewRef::default_3d();
  views.camera3d_by_view.clear();
  views.camera_history.clear();
  views.plan_zoom_history.clear();
  views.camera_views.clear();
  views.elevation_views.clear();
  views.hidden_elements.clear();
  views.filter_colors.clear();
  views.hidden_key.reset();
  views.per_view_display.clear();

  app.sheets.clear();
  app.sheets_at_open.clear();
  app.model.reset();
  app.scene.reset();
  // The home toggle hides this screen only while a model is open, so it now stays up.
  app.home.visible = true;
  app.status = tr_format("Модель «{0}» закрыта.", name);
  log_info("model closed: {}", name);
}

}  // namespace dorvek
