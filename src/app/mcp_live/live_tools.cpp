#include <span>

#include "src/app/application/model_scene.hpp"
#include "src/app/mcp_live/live_args.hpp"
#include "src/app/mcp_live/live_bridge.hpp"
#include "src/app/mcp_live/live_state.hpp"
#include "src/i18n/tr.hpp"
#include "src/mcp/headless/model_tool_routes.hpp"
#include "src/model/model.hpp"

namespace dorvek {

using json::JsonObject;
using json::JsonValue;

namespace {

// Review, comment and wall-grid tools: the review store exists, the tools
// that work through it have not landed yet.
constexpr std::string_view kReviewTools[] = {
    "dorvek_get_issue",     "dorvek_edit_issue",    "dorvek_claim_issue",
    "dorvek_queue_issues",  "dorvek_cancel_issue",  "dorvek_export_issues",
    "dorvek_preview_issue", "dorvek_complete_issue", "dorvek_inspect_opening"};
constexpr std::string_view kDocumentTools[] = {
    "dorvek_show_issue",          "dorvek_create_issue",         "dorvek_inspect_wall_grid",
    "dorvek_set_wall_grid_lock",  "dorvek_clear_wall_grid_lock", "dorvek_move_locked_grid",
    "dorvek_list_links",          "dorvek_reload_link",          "dorvek_link_elements",
    "dorvek_new_project"};

bool one_of(std::span<const std::string_view> names, std::string_view name) {
  for (std::string_view known : names)
    if (known == name) return true;
  return false;
}

JsonValue member_or_null(const JsonValue& arguments, std::string_view key) {
  const JsonValue* value = arguments.find(key);
  return value ? *value : JsonValue(nullptr);
}

// The document and revision an agent names before it changes the model on
// the document's behalf: the open document's model key and token, and the
// revision it last saw.
std::expected<std::uint64_t, std::string> check_issue_revision(App& app,
                                                               const JsonValue& arguments) {
  if (!app.model) return std::unexpected(std::string("Open a model first."));
  auto store = review_store_mut(app);
  if (!store) return std::unexpected(std::move(store.error()));
  const JsonValue* model_id = arguments.find("model_id");
  const JsonValue* token = arguments.find("document_token");
  const JsonValue* revision = arguments.find("expected_model_revision");
  const bool same = model_id && model_id->as_string() &&
                    *model_id->as_string() == (*store)->model_id() && token &&
                    token->as_string() && *token->as_string() == (*store)->document_token &&
                    revision && revision->as_u64() && *revision->as_u64() == app.model->revision;
  if (!same) {
    return std::unexpected(
        std::string("The document or revision changed. Read dorvek_list_issues and verify the "
                    "intended operation again."));
  }
  return app.model->revision;
}

mcp::ToolReply undo_or_redo(App& app, const JsonValue& arguments, bool redo) {
  if (auto checked = check_issue_revision(app, arguments); !checked)
    return std::unexpected(std::move(checked.error()));
  Model& model = *app.model;
  const std::size_t height = model.undo_stack.size();
  redo ? model.redo() : model.undo();
  if (model.undo_stack.size() == height)
    return std::unexpected(std::string("No applicable model history step."));
  model_changed_by_agent(app);
  JsonObject out;
  out.insert("can_redo", JsonValue(!model.redo_stack.empty()));
  out.insert("can_undo", JsonValue(!model.undo_stack.empty()));
  out.insert("document_token", member_or_null(arguments, "document_token"));
  out.insert("model_id", member_or_null(arguments, "model_id"));
  out.insert("model_revision", JsonValue(model.revision));
  return JsonValue(std::move(out));
}

// The queue of the open document's review issues, with the identity the
// changing tools ask for.
mcp::ToolReply list_issues(App& app, const JsonValue& arguments) {
  if (!app.model) return std::unexpected(std::string("Open a model in the DORVEK desktop editor."));
  auto store = review_store_mut(app);
  if (!store) return std::unexpected(std::move(store.error()));
  if (auto reloaded = (*store)->reload(); !reloaded)
    return std::unexpected(std::move(reloaded.error()));
  json::JsonArray issues;
  for (const Issue& issue : (*store)->database.issues) issues.push_back(issue.to_json_value());
  if (const JsonValue* status = arguments.find("status"); status && status->as_string())
    mcp::retain_by_status(issues, *status->as_string());
  JsonObject out;
  out.insert("document_token", JsonValue((*store)->document_token));
  out.insert("issues", JsonValue(std::move(issues)));
  out.insert("model_id", JsonValue((*store)->model_id()));
  out.insert("model_revision", JsonValue(app.model->revision));
  return JsonValue(std::move(out));
}

}  // namespace

void model_changed_by_agent(App& app) {
  if (!app.model) return;
  // The selection keeps only what still exists, as after an undo in the
  // window.
  const std::size_t before = app.selection.size();
  std::erase_if(app.selection, [&](std::int64_t id) { return !app.model->element(id); });
  if (app.selection.size() != before) ++app.selection_revision;
  app.scene = scene_for_model(*app.model);
}

mcp::ToolReply execute_live_tool(App& app, std::string_view name, const JsonValue& arguments) {
  if (name == "dorvek_status") return live_status(app);
  if (name == "dorvek_undo") return undo_or_redo(app, arguments, false);
  if (name == "dorvek_redo") return undo_or_redo(app, arguments, true);
  if (name == "dorvek_list_issues") return list_issues(app, arguments);
  if (auto view = run_view_tool(app, name, arguments)) return std::move(*view);
  if (auto outcome = mcp::call_model_tool(app.model.get(), name, arguments))
    return std::move(*outcome);
  if (one_of(kReviewTools, name)) {
    if (!app.model)
      return std::unexpected(std::string("Open a model in the DORVEK desktop editor."));
    return mcp::tool_not_available(name);
  }
  if (one_of(kDocumentTools, name)) return mcp::tool_not_available(name);
  return std::unexpected(tr_format("Неизвестный инструмент MCP: {0}", name));
}

}  // namespace dorvek
