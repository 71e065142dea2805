/*
 * Runs an agent's tool call on the calling thread and returns its reply. execute_live_tool tries
 * the handlers in a fixed order and ends in an unknown-tool error when none takes the name.
 * Handlers work directly on the model held by App, so they check the revision, level or unsaved
 * changes before touching it. After undo, redo or tagging, model_changed_by_agent brings the
 * selection and the scene back in line with the model.
 */
#include "src/app/application/model_scene.hpp"
#include "src/app/mcp_live/comment_tools.hpp"
#include "src/app/mcp_live/drawing_export.hpp"
#include "src/app/mcp_live/issue_tools.hpp"
#include "src/app/mcp_live/link_tools.hpp"
#include "src/app/mcp_live/live_args.hpp"
#include "src/app/mcp_live/live_bridge.hpp"
#include "src/app/mcp_live/live_state.hpp"
#include "src/app/mcp_live/live_utilities.hpp"
#include "src/i18n/tr.hpp"
#include "src/mcp/headless/model_tool_routes.hpp"
#include "src/mcp/model_tools/model_summary.hpp"
#include "src/mcp/model_tools/unsaved_guard.hpp"
#include "src/model/edits/model_history.hpp"
#include "src/model/edits/undo_step.hpp"
#include "src/model/model.hpp"
#include "src/plan_view/element_category_label.hpp"

namespace dorvek {

using json::JsonObject;
using json::JsonValue;

namespace {

// An absent key becomes JSON null, so the echoed member is still present in the reply.
JsonValue member_or_null(const JsonValue& arguments, std::string_view key) {
  const JsonValue* value = arguments.find(key);
  return value ? *value : JsonValue(nullptr);
}

// Success is read from the height of the undo stack: an applied undo shortens it and an applied
// redo lengthens it, so an equal height is answered as an error.
mcp::ToolReply undo_or_redo(App& app, const JsonValue& arguments, bool redo) {
  // Must come first: the dereference of app.model below relies on this check having refused a call
  // without an open model.
  if (auto checked = check_issue_revision(app, arguments); !checked)
    return std::unexpected(std::move(checked.error()));
  Model& model = *app.model;
  const std::size_t height = model.history->undo.size();
  redo ? model.redo() : model.undo();
  if (model.history->undo.size() == height)
    return std::unexpected(std::string("No applicable model history step."));
  model_changed_by_agent(app);
  JsonObject out;
  // Read after the step, so the flags and model_revision describe the state the agent has to work
  // from next.
  out.insert("can_redo", JsonValue(!model.history->redo.empty()));
  out.insert("can_undo", JsonValue(!model.history->undo.empty()));
  out.insert("document_token", member_or_null(arguments, "document_token"));
  out.insert("model_id", member_or_null(arguments, "model_id"));
  out.insert("model_revision", JsonValue(model.revision));
  return JsonValue(std::move(out));
}

// "dorvek_tag_level": the plan's tag-all on one level, its tags one undo
// step; a level past the list is refused rather than tagging every level.
mcp::ToolReply tag_level_tool(App& app, const JsonValue& arguments) {
  if (!app.model) return std::unexpected(mcp::no_open_model_text());
  Model& model = *app.model;
  const JsonValue* index = arguments.find("level_index");
  const std::uint64_t* level = index ? index->as_u64() : nullptr;
  // A missing, negative or fractional index leaves the pointer null and is refused here too. With
  // 3 levels, index 2 passes and 3 does not.
  if (!level || *level >= model.levels.size())
    return std::unexpected(std::string(tr("Уровень с таким индексом не найден.")));
  // A view into the arguments, which outlive the call. A category that is not text is ignored, not
  // refused.
  std::optional<std::string_view> category;
  if (const JsonValue* given = arguments.find("category"); given && given->as_string())
    category = *given->as_string();
  // Taken before tagging, because the step committed below is measured from this mark.
  const AnnotationMark mark = model.annotation_mark();
  const std::uint64_t tagged = tag_all_on_level(model, *level, category);
  model.commit_annotation_step(mark);
  // Zero tags is still a success; only the refresh is skipped.
  if (tagged > 0) model_changed_by_agent(app);
  JsonObject out;
  out.insert("ok", JsonValue(true));
  out.insert("op", JsonValue("tag_level"));
  out.insert("tagged", JsonValue(tagged));
  out.insert("dirty", JsonValue(mcp::model_dirty(model)));
  return JsonValue(std::move(out));
}

}  // namespace

void model_changed_by_agent(App& app) {
  if (!app.model) return;
  // The selection keeps only what still exists, as after an undo in the
  // window.
  const std::size_t before = app.selection.size();
  // Ids are only removed here, so comparing sizes is enough to tell whether the selection changed
  // and its revision must rise.
  std::erase_if(app.selection, [&](std::int64_t id) { return !app.model->element(id); });
  if (app.selection.size() != before) ++app.selection_revision;
  app.scene = scene_for_model(*app.model);
}

// "dorvek_new_project": what the new-project window's "create blank" runs,
// after the same unsaved-changes check as an open; the window's refusal
// (a year without a built-in template) is the agent's answer.
mcp::ToolReply new_project_tool(App& app, const JsonValue& arguments) {
  // Checked before anything changes, so a refusal leaves the open model in place; it is also why
  // replace_unsaved can be true below.
  if (auto guard = mcp::require_saved_or_discard(app.model.get(), arguments); !guard)
    return std::unexpected(std::move(guard.error()));
  std::string name(tr("Новый проект"));
  if (const JsonValue* given = arguments.find("name"); given && given->as_string())
    name = *given->as_string();
  std::uint32_t year = 2026;
  if (const JsonValue* given = arguments.find("year")) {
    const std::uint64_t* value = given->as_u64();
    // An absent year means 2026, but a given one that is no integer from 0 to 9999 is refused. The
    // bound also keeps the cast to 32 bits lossless.
    if (!value || *value > 9999) return std::unexpected(std::string(tr("Укажите year.")));
    year = static_cast<std::uint32_t>(*value);
  }
  if (std::optional<std::string> refused =
          app.create_blank_project(name, year, /*replace_unsaved=*/true))
    return std::unexpected(std::move(*refused));
  // Must precede live_status, which reports the active view as "home" while this flag is set.
  app.home.visible = false;
  return live_status(app);
}

mcp::ToolReply execute_live_tool(App& app, std::string_view name, const JsonValue& arguments) {
  if (is_wall_grid_tool(name)) return run_wall_grid_tool(app, name, arguments);
  if (name == "dorvek_status") return live_status(app);
  if (name == "dorvek_undo") return undo_or_redo(app, arguments, false);
  if (name == "dorvek_redo") return undo_or_redo(app, arguments, true);
  if (name == "dorvek_tag_level") return tag_level_tool(app, arguments);
  if (is_review_tool_name(name)) return run_review_issue_tool(app, name, arguments);
  if (name == "dorvek_create_issue") return create_issue_tool(app, arguments);
  if (name == "dorvek_show_issue") return show_issue_tool(app, arguments);
  // Blocks until the file is written. Queued requests do not get here, since answer_tool hands
  // this tool to a job first.
  if (name == "dorvek_export_sheets_pdf") return export_sheets_pdf_tool(app, arguments);
  // From here an empty optional means the name belongs to another handler and the search goes on;
  // a refusal is a filled optional and ends it.
  if (auto view = run_view_tool(app, name, arguments)) return std::move(*view);
  if (auto drawing = export_plan_drawing_tool(app, name, arguments)) return std::move(*drawing);
  if (auto outcome = mcp::call_model_tool(app.model.get(), name, arguments))
    return std::move(*outcome);
  if (is_link_tool(name)) return run_link_tool(app, name, arguments);
  if (name == "dorvek_new_project") return new_project_tool(app, arguments);
  return std::unexpected(tr_format("Неизвестный инструмент MCP: {0}", name));
}

}  // namespace dorvek
