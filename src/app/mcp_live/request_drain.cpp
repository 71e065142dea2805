#include <chrono>
#include <variant>

#include "src/app/mcp_live/live_bridge.hpp"
#include "src/app/mcp_live/live_state.hpp"
#include "src/app/views/views_state.hpp"
#include "src/i18n/tr.hpp"
#include "src/mcp/http/desktop_server.hpp"
#include "src/mcp/model_tools/model_summary.hpp"
#include "src/mcp/rpc/json_text.hpp"
#include "src/model/model.hpp"

namespace dorvek {

using json::JsonArray;
using json::JsonObject;
using json::JsonValue;

namespace {

constexpr std::chrono::seconds kToolExpiry{120};

// Notes the call for the MCP page's log: the reply (compact JSON) or the error.
void log_call(App& app, std::string_view tool, std::chrono::steady_clock::time_point started,
              const mcp::ToolReply& reply) {
  const auto millis =
      static_cast<std::uint64_t>(std::chrono::duration_cast<std::chrono::milliseconds>(
                                     std::chrono::steady_clock::now() - started)
                                     .count());
  if (!reply) {
    app.record_mcp_call(tool, false, millis, reply.error());
    return;
  }
  app.record_mcp_call(tool, true, millis, mcp::compact_json(*reply));
}

// Sends the reply of a call answered in this frame and notes it.
void answer_now(App& app, mcp::CallToolRequest& request,
                std::chrono::steady_clock::time_point started, mcp::ToolReply reply) {
  log_call(app, request.name, started, reply);
  request.reply.send(std::move(reply));
}

// A call handed to a job: its refusal is answered now, else the job answers
// in a later frame and the log says that it runs.
void hand_to_job(App& app, mcp::CallToolRequest& request,
                 std::chrono::steady_clock::time_point started,
                 std::optional<mcp::ToolReply> refusal) {
  if (refusal) {
    answer_now(app, request, started, std::move(*refusal));
    return;
  }
  app.record_mcp_call(request.name, true, 0, tr("выполняется в фоне"));
}

void answer_resource(const App& app, mcp::ReadResourceRequest& request) {
  request.reply.send(read_live_resource(app, request.uri));
}

void answer_tool(App& app, mcp::CallToolRequest& request) {
  const auto started = std::chrono::steady_clock::now();
  const auto waited =
      std::chrono::duration_cast<std::chrono::seconds>(started - request.enqueued_at);
  if (waited >= kToolExpiry) {
    answer_now(app, request, started,
               std::unexpected(std::string("The request expired in the editor queue.")));
    return;
  }
  // Reading and writing whole files would freeze the window for as long as
  // they take: they run as jobs, answered in a later frame.
  if (request.name == "dorvek_open_model") {
    hand_to_job(app, request, started,
                start_open_job(app, request.arguments, request.reply, request.enqueued_at));
    return;
  }
  // Checking an edit batch applies it to a copy and writes that copy
  // natively: a worker's job too. A completion without edits is only a
  // review store change and runs in the frame.
  const JsonValue* edits = request.arguments.find("edits");
  const bool has_edits = edits && edits->as_array() && !edits->as_array()->empty();
  if (request.name == "dorvek_preview_issue" ||
      (request.name == "dorvek_complete_issue" && has_edits)) {
    hand_to_job(app, request, started,
                start_issue_edit_check(app, request, request.name == "dorvek_preview_issue"));
    return;
  }
  if (request.name == "dorvek_export_sheets_pdf") {
    hand_to_job(app, request, started, start_sheet_export_job(app, request));
    return;
  }
  if (request.name == "dorvek_save_model") {
    hand_to_job(app, request, started,
                start_save_job(app, request.arguments, request.reply, request.enqueued_at));
    return;
  }
  answer_now(app, request, started, execute_live_tool(app, request.name, request.arguments));
}

void answer_each(App& app, std::vector<mcp::EditorRequest>& requests) {
  for (mcp::EditorRequest& request : requests) {
    if (auto* read = std::get_if<mcp::ReadResourceRequest>(&request)) {
      answer_resource(app, *read);
    } else if (auto* call = std::get_if<mcp::CallToolRequest>(&request)) {
      answer_tool(app, *call);
    } else {
      cancel_agent_call(app, std::get<mcp::CancelCallRequest>(request).request_id);
    }
  }
}

// Which model the window held, at which revision, before a drain: an agent's
// edit of that same model refreshes what the window derives from it.
struct ModelMark {
  const Model* model = nullptr;
  std::uint64_t revision = 0;
};

ModelMark mark_model(const App& app) {
  return {app.model.get(), app.model ? app.model->revision : 0};
}

void note_agent_change(App& app, const ModelMark& before) {
  if (app.model && app.model.get() == before.model && app.model->revision != before.revision)
    model_changed_by_agent(app);
}

}  // namespace

std::string active_view_text(const App& app) {
  if (app.home.visible) return "home";
  const std::optional<ViewRef> view = app.active_view();
  if (!view) return "none";
  return app.view_kind_label(*view) + ": " + app.view_tab_title(*view);
}

void cancel_agent_call(App& app, const JsonValue& request_id) {
  if (!app.mcp_live || request_id.is_null()) return;
  McpLiveState& state = *app.mcp_live;
  // The pending call stays until its worker ends: the next batch or export
  // is refused as busy until then, which is at most a second for a cut.
  auto stop = [&](CancelOnDrop& cancel, const JsonValue& id) {
    if (cancel.flag && id == request_id) cancel.flag->store(true);
  };
  if (state.issue_edit) stop(state.issue_edit->cancel, state.issue_edit->request_id);
  if (state.sheet_export) stop(state.sheet_export->cancel, state.sheet_export->request_id);
}

JsonValue live_status(const App& app) {
  return mcp::mcp_tool_status(app.model.get(), active_view_text(app),
                              static_cast<std::uint64_t>(app.selection.size()),
                              app.views->view3d.section_box.has_value());
}

mcp::ResourceReply read_live_resource(const App& app, std::string_view uri) {
  if (uri == "dorvek://model/summary") return mcp::indented_json_text(live_status(app));
  if (uri == "dorvek://model/selection") {
    JsonArray ids;
    for (std::int64_t id : app.selection) ids.push_back(JsonValue(id));
    JsonObject out;
    out.insert("ids", JsonValue(std::move(ids)));
    return mcp::indented_json_text(JsonValue(std::move(out)));
  }
  if (uri == "dorvek://model/levels" || uri == "dorvek://model/categories") {
    if (!app.model) return std::unexpected(std::string(tr("Нет открытой модели.")));
    return mcp::indented_json_text(uri == "dorvek://model/levels"
                                       ? mcp::mcp_tool_list_levels(*app.model)
                                       : mcp::mcp_tool_list_categories(*app.model));
  }
  return std::unexpected(tr_format("Неизвестный ресурс: {0}", uri));
}

void process_mcp_requests(App& app) {
  if (!app.mcp.server) return;
  answer_editor_requests(app, app.mcp.server->requests().drain());
}

void answer_late_mcp_requests(App& app) {
  if (!app.mcp.server) return;
  std::vector<mcp::EditorRequest> requests = app.mcp.server->requests().drain();
  if (requests.empty()) return;
  // Each request woke the window when it was queued: that wake-up is still
  // pending, so the next frame comes and shows what these answers changed.
  const ModelMark before = mark_model(app);
  answer_each(app, requests);
  note_agent_change(app, before);
}

void answer_editor_requests(App& app, std::vector<mcp::EditorRequest> requests) {
  const ModelMark before = mark_model(app);
  answer_each(app, requests);
  check_agent_job_limits(app);
  note_agent_change(app, before);
}

}  // namespace dorvek
