#include "src/app/mcp_live/live_state.hpp"

#include <fmt/format.h>

#include "src/app/jobs/start_job.hpp"
#include "src/app/mcp_live/live_bridge.hpp"
#include "src/files/outside_path.hpp"
#include "src/files/regular_file.hpp"
#include "src/i18n/tr.hpp"
#include "src/linked_models/link_registry.hpp"
#include "src/mcp/headless/native_saver.hpp"
#include "src/mcp/model_tools/path_checks.hpp"
#include "src/mcp/model_tools/unsaved_guard.hpp"
#include "src/model/model.hpp"

namespace dorvek {

using json::JsonObject;
using json::JsonValue;

namespace {

constexpr std::string_view kFileJobBusy =
    "A model is being opened or saved in this window. Retry when it finishes.";

constexpr std::string_view kSaveGoesOn =
    "The save is taking longer than the 120 s limit of the request. It goes on in the window, "
    "which marks the model saved once the file is written and verified; call dorvek_status "
    "later to see whether it is saved. Another save is refused until this one ends.";

constexpr std::chrono::seconds kFileJobLimit{120};
constexpr std::string_view kOpenTooLong =
    "Opening the model took longer than the 120 s limit of the request; the window keeps its "
    "current model.";

// The window's own save counts too: the agent's open would replace the
// model it marks saved, and two saves would race for one file.
bool file_job_running(const App& app, const McpLiveState& state) {
  return state.open.has_value() || state.save.has_value() || app.document.window_save.active();
}

// What the window's own save asks before it starts.
void note_agent_jobs(App& app, const McpLiveState& state) {
  app.document.agent_open_running = state.open.has_value();
  app.document.agent_save_running = state.save.has_value();
}

// The first time a document shows it gets its token; a store opened for an
// earlier document is dropped with it.
void follow_document(App& app, McpLiveState& state) {
  if (state.document == app.model.get() && !state.document_token.empty()) return;
  state.document = app.model.get();
  state.document_token = app.model ? review_document_token(*app.model) : new_document_token();
  app.review_store.reset();
}

}  // namespace

McpLiveState& live_state(App& app) {
  if (!app.mcp_live) app.mcp_live = std::make_shared<McpLiveState>();
  return *app.mcp_live;
}

const std::string& live_document_token(App& app) {
  McpLiveState& state = live_state(app);
  follow_document(app, state);
  return state.document_token;
}

std::expected<ReviewStore*, std::string> review_store_mut(App& app) {
  if (!app.model) return std::unexpected(std::string(tr("Откройте модель.")));
  McpLiveState& state = live_state(app);
  follow_document(app, state);
  if (!app.review_store) {
    auto store = ReviewStore::open_for_document(*app.model);
    if (!store) return std::unexpected(std::move(store.error()));
    app.review_store = std::move(*store);
  }
  return &*app.review_store;
}

namespace {

// The agent's open once its model is read: installed and answered.
void collect_agent_open(App& app, ModelLoadMessage message) {
  McpLiveState& state = live_state(app);
  if (!state.open) return;
  PendingOpen open = std::move(*state.open);
  state.open.reset();
  if (!message.loaded) {
    open.reply.send(std::unexpected(std::move(message.error)));
  } else {
    const std::uint64_t millis = loaded_model_ms(*message.loaded);
    app.adopt_loaded_model(std::move(message.loaded));
    app.home.visible = false;
    JsonObject out;
    out.insert("millis", JsonValue(millis));
    out.insert("ok", JsonValue(true));
    out.insert("summary", live_status(app));
    open.reply.send(JsonValue(std::move(out)));
  }
  note_agent_jobs(app, state);
}

// The agent's save once written (or refused).
void collect_agent_save(App& app, SaveOutcome done) {
  McpLiveState& state = live_state(app);
  if (!state.save) return;
  PendingSave save = std::move(*state.save);
  state.save.reset();
  // Only the revision that was written counts as saved, and only in the
  // document it was written from.
  if (done.result && app.model && app.model.get() == save.target) {
    const std::optional<std::filesystem::path> old_path = app.model->path;
    app.model->path = done.path;
    // Saved under another name: the project there keeps its links, as the
    // window's Save As keeps them.
    if (done.path)
      if (auto refused =
              links::carry_links_to_saved_path(app.links.live.get(), old_path, *done.path)) {
        app.dialogs.error_notice = ErrorNotice{std::string(tr("Связанные файлы Revit")), *refused};
        if (JsonObject* out = done.result->as_object())
          out->insert("links_notice", JsonValue(*refused));
      }
    app.model->saved_file = done.saved_file;
    app.model->saved_revision = save.revision;
    app.model->saved_wall_axes = std::move(done.saved_wall_axes);
    app.status = tr_format("Сохранено «{0}», Revit {1}.", app.model->name,
                           app.model->rvt_version.value_or(0));
    if (const JsonValue* hint = done.result->find("wall_join_notice"); hint && hint->as_string())
      app.status += " " + *hint->as_string();
    // The same review steps as after Ctrl+S; the file is written whatever
    // the history answers, so its refusal is a notice beside the result.
    if (auto review = update_review_after_save(app.review_store, *app.model, done.into,
                                               std::move(done.review_lock), done.revision_digest);
        !review) {
      app.dialogs.error_notice = ErrorNotice{std::string(tr("Замечания модели")), review.error()};
      if (JsonObject* out = done.result->as_object())
        out->insert("review_notice", JsonValue(review.error()));
    }
  } else if (!done.result && save.answered_early) {
    // The agent has gone with "goes on": the window alone can say why it failed.
    app.status = tr_format("Сохранение для агента не удалось: {0}", done.result.error());
  } else if (done.result && save.answered_early) {
    app.status =
        std::string(tr("Сохранение для агента закончилось, но в окне уже другая модель: она не "
                       "отмечена сохранённой."));
  }
  save.reply.send(std::move(done.result));
  note_agent_jobs(app, state);
}

}  // namespace

std::optional<mcp::ToolReply> start_open_job(App& app, const JsonValue& arguments,
                                             mcp::ReplySender<mcp::ToolReply>& reply,
                                             std::chrono::steady_clock::time_point enqueued_at) {
  McpLiveState& state = live_state(app);
  if (auto guard = mcp::require_saved_or_discard(app.model.get(), arguments); !guard)
    return std::unexpected(std::move(guard.error()));
  const JsonValue* path = arguments.find("path");
  if (!path || !path->as_string()) return std::unexpected(std::string(tr("Укажите path.")));
  if (file_job_running(app, state)) return std::unexpected(std::string(kFileJobBusy));
  if (auto refused = outside_path_refusal(*path->as_string()))
    return std::unexpected(std::move(*refused));
  std::filesystem::path file(*path->as_string());
  // The reason the system gives now, in the frame: the agent hears it at
  // once instead of from the job. Only a regular file is opened, and the
  // look never waits: a FIFO would hold the frame until something writes.
  if (auto reason = unreadable_file_reason(file, *path->as_string()))
    return std::unexpected(std::move(*reason));
  // The job wakes the window when it progresses and when its answer is
  // ready: an idle window draws no frame, and the answer leaves from one.
  JobHandle job = start_model_load_job(
      app.jobs, file, app.context.request_frame, /*finish=*/false,
      [&app](ModelLoadMessage message) { collect_agent_open(app, std::move(message)); });
  state.open = PendingOpen{std::move(job), std::move(file), std::move(reply), enqueued_at};
  note_agent_jobs(app, state);
  return std::nullopt;
}

std::optional<mcp::ToolReply> start_save_job(App& app, const JsonValue& arguments,
                                             mcp::ReplySender<mcp::ToolReply>& reply,
                                             std::chrono::steady_clock::time_point enqueued_at) {
  // The window's own changes are known only here, in the frame.
  return start_save_job(app, arguments, reply,
                        mcp::model_native_saver(app.unsaved_window_changes()), enqueued_at);
}

std::optional<mcp::ToolReply> start_save_job(App& app, const JsonValue& arguments,
                                             mcp::ReplySender<mcp::ToolReply>& reply,
                                             mcp::NativeSaver saver,
                                             std::chrono::steady_clock::time_point enqueued_at) {
  if (!app.model) return std::unexpected(std::string(tr("Нет открытой модели.")));
  McpLiveState& state = live_state(app);
  if (file_job_running(app, state)) return std::unexpected(std::string(kFileJobBusy));
  follow_document(app, state);
  // As Ctrl+S: what the project dialogs hold is part of what is saved.
  app.store_project_data_in_model();
  auto destination = mcp::save_destination(*app.model, arguments);
  if (!destination) return std::unexpected(std::move(destination.error()));
  auto review_lock = mcp::review_lock_for_save(*app.model, *destination, app.review_store);
  if (!review_lock) return std::unexpected(std::move(review_lock.error()));
  const SavedInto into = mcp::review_save_target(*app.model, *destination);
  // The worker saves a copy: the window goes on, and what it saves is the
  // revision the agent asked for even when the model changes meanwhile.
  // The review lock is held until the window records the revision. Closing the
  // window waits for it; an idle window is woken when the agent is due
  // its "goes on" answer and the save has not ended by then.
  JobHandle job = start_job(
      app.jobs,
      JobOptions(app.model->name, app.context.request_frame)
          .when_dropped(JobDrop::Wait)
          .waited_as("the agent's save of " + app.model->name)
          .wake_at(enqueued_at + state.save_answer_limit)
          .thread_named("dorvek-mcp-save"),
      [copy = *app.model, arguments, saver = std::move(saver), into,
       lock = std::move(*review_lock)](JobControl&) mutable {
        auto digest = std::make_shared<std::string>();
        SaveOutcome outcome{mcp::mcp_tool_save_model(
                                copy, arguments, mcp::digesting_saver(std::move(saver), digest)),
                            copy.path, copy.saved_file, copy.saved_wall_axes};
        outcome.into = into;
        outcome.revision_digest = std::move(*digest);
        outcome.review_lock = std::move(lock);
        return outcome;
      },
      [&app](SaveOutcome outcome) { collect_agent_save(app, std::move(outcome)); },
      [](std::string text) {
        return SaveOutcome{std::unexpected(std::move(text)), std::nullopt, std::nullopt};
      });
  state.save = PendingSave{std::move(job), app.model.get(), app.model->revision, std::move(reply),
                           enqueued_at};
  note_agent_jobs(app, state);
  return std::nullopt;
}

void check_agent_job_limits(App& app) {
  if (!app.mcp_live) return;
  McpLiveState& state = *app.mcp_live;
  if (state.open &&
      std::chrono::duration_cast<std::chrono::seconds>(std::chrono::steady_clock::now() -
                                                       state.open->enqueued_at) >= kFileJobLimit) {
    PendingOpen open = std::move(*state.open);
    state.open.reset();
    open.job.cancel();
    app.status =
        std::string(tr("Открытие модели для агента остановлено: оно заняло больше 120 с."));
    open.reply.send(std::unexpected(std::string(kOpenTooLong)));
  }
  if (state.save && !state.save->answered_early &&
      std::chrono::steady_clock::now() - state.save->enqueued_at >= state.save_answer_limit) {
    state.save->answered_early = true;
    app.status = std::string(
        tr("Сохранение для агента идёт дольше 120 с: файл дописывается, строка состояния "
           "сообщит, чем оно закончилось."));
    state.save->reply.send(std::unexpected(std::string(kSaveGoesOn)));
  }
  note_agent_jobs(app, state);
}

}  // namespace dorvek
