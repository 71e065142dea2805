#include "src/mcp/headless/headless_tools.hpp"

#include <chrono>
#include <filesystem>

#include "src/files/outside_path.hpp"
#include "src/files/regular_file.hpp"
#include "src/i18n/tr.hpp"
#include "src/linked_models/link_registry.hpp"
#include "src/mcp/headless/model_tool_routes.hpp"
#include "src/mcp/headless/native_saver.hpp"
#include "src/mcp/model_tools/file_tools.hpp"
#include "src/mcp/model_tools/model_summary.hpp"
#include "src/mcp/model_tools/path_checks.hpp"
#include "src/mcp/model_tools/sheet_pdf_export.hpp"
#include "src/mcp/model_tools/unsaved_guard.hpp"
#include "src/mcp/rpc/json_text.hpp"
#include "src/mcp/tool_defs/resource_list.hpp"
#include "src/model/load_job.hpp"
#include "src/model/save/floor_offset_trial.hpp"

namespace dorvek::mcp {

using json::JsonArray;
using json::JsonObject;
using json::JsonValue;

namespace {

constexpr std::string_view kHeadlessView = "headless";

JsonValue status_of(const Model* model) { return mcp_tool_status(model, kHeadlessView, 0, false); }

ToolOutcome open_model(HeadlessSession& session, const JsonValue& arguments) {
  if (auto guard = require_saved_or_discard(session_model(session), arguments); !guard)
    return tool_failure(std::move(guard.error()));
  const JsonValue* path_value = arguments.find("path");
  if (!path_value || !path_value->as_string())
    return tool_failure(std::string(tr("Укажите path.")));
  const std::string& path_text = *path_value->as_string();
  if (auto refused = outside_path_refusal(path_text)) return tool_failure(std::move(*refused));
  const std::filesystem::path path(path_text);
  // Only a regular file is opened: opening a FIFO for reading waits for a
  // writer, and the session answers one request at a time.
  if (auto reason = unreadable_file_reason(path, path_text))
    return tool_failure(std::move(*reason));
  LoadProgress progress;
  LoadResult loaded = load_model_file(progress, path, load_display_name(path));
  if (!loaded) return tool_failure(std::move(loaded.error()));
  loaded->model.path = path;
  JsonValue summary = status_of(&loaded->model);
  const std::uint64_t millis = loaded->stats.millis;
  set_session_model(session, std::move(loaded->model));
  JsonObject out;
  out.insert("millis", JsonValue(millis));
  out.insert("ok", JsonValue(true));
  out.insert("summary", std::move(summary));
  // Said, not only logged: the agent sees the folder change under it.
  if (!loaded->removed_temp_files.empty()) {
    JsonArray removed;
    for (const std::filesystem::path& file : loaded->removed_temp_files)
      removed.push_back(JsonValue(path_display_text(file)));
    out.insert("removed_temporary_files", JsonValue(std::move(removed)));
  }
  return JsonValue(std::move(out));
}

}  // namespace

Model* session_model(HeadlessSession& session) { return std::any_cast<Model>(&session.open_model); }

const Model* session_model(const HeadlessSession& session) {
  return std::any_cast<Model>(&session.open_model);
}

void set_session_model(HeadlessSession& session, Model model) {
  // The session saves what it opens: floor offsets the save could not write
  // are refused at the edit.
  install_floor_offset_trial_save(model);
  session.open_model = std::move(model);
}

ToolOutcome call_headless_tool(HeadlessSession& session, std::string_view name,
                               const JsonValue& arguments) {
  if (name == "dorvek_status") return status_of(session_model(session));
  if (name == "dorvek_open_model") return open_model(session, arguments);
  if (name == "dorvek_new_project") {
    if (auto guard = require_saved_or_discard(session_model(session), arguments); !guard)
      return tool_failure(std::move(guard.error()));
    return tool_not_available("dorvek_new_project");
  }
  if (name == "dorvek_save_model") {
    Model* model = session_model(session);
    if (!model) return tool_failure(no_open_model_text());
    // As Ctrl+S: a save into the model's own file holds its review
    // history's lock, so no other editor changes the history meanwhile.
    // A destination the tool refuses is refused by it below.
    std::optional<ReviewStore> store;
    std::optional<ReviewSaveLock> review_lock;
    auto destination = save_destination(*model, arguments);
    if (destination) {
      auto locked = review_lock_for_save(*model, *destination, store);
      if (!locked) return tool_failure(std::move(locked.error()));
      review_lock = std::move(*locked);
    }
    const SavedInto into =
        destination ? review_save_target(*model, *destination) : SavedInto::OwnFile;
    auto digest = std::make_shared<std::string>();
    const std::optional<std::filesystem::path> old_path = model->path;
    ToolOutcome saved =
        mcp_tool_save_model(*model, arguments, digesting_saver(model_native_saver(), digest));
    if (!saved) return saved;
    // A copy under another name keeps the project's links, as in a window.
    if (model->path)
      if (auto refused = links::carry_links_to_saved_path(nullptr, old_path, *model->path))
        if (json::JsonObject* out = saved->as_object())
          out->insert("links_notice", JsonValue(std::move(*refused)));
    // The issues follow the saved content as after Ctrl+S; the file is
    // written whatever the history answers, so its refusal is a notice.
    if (auto review =
            update_review_after_save(store, *model, into, std::move(review_lock), *digest);
        !review)
      if (json::JsonObject* out = saved->as_object())
        out->insert("review_notice", JsonValue(std::move(review.error())));
    return saved;
  }
  if (name == "dorvek_export_sheets_pdf") {
    const Model* model = session_model(session);
    // The window's words: its sheet tools say the same.
    if (!model) return tool_failure(std::string("Open a model first."));
    auto checked = read_sheet_pdf_arguments(*model, arguments);
    if (!checked) return tool_failure(std::move(checked.error()));
    // The same limit as in a window: an agent waits two minutes for an answer.
    SheetPdfLimits limits;
    limits.deadline = std::chrono::steady_clock::now() + std::chrono::seconds(118);
    const auto* linework = std::any_cast<native_sheet::PlanLinework>(&session.plan_linework);
    return run_sheet_pdf_export(*model, *checked, model->revision, limits,
                                linework ? *linework : native_sheet::PlanLinework());
  }
  if (auto outcome = call_model_tool(session_model(session), name, arguments)) {
    return std::move(*outcome);
  }
  return tool_failure(tr_format("Неизвестный инструмент MCP: {0}", name));
}

std::expected<std::string, std::string> read_headless_resource(const HeadlessSession& session,
                                                               std::string_view uri) {
  const Model* model = session_model(session);
  if (uri == kSummaryResource) return indented_json_text(status_of(model));
  if (uri == kSelectionResource) {
    JsonObject selection;
    selection.insert("ids", JsonValue(json::JsonArray()));
    return indented_json_text(JsonValue(std::move(selection)));
  }
  if (uri == kLevelsResource || uri == kCategoriesResource) {
    if (!model) return std::unexpected(std::string(tr("Нет открытой модели.")));
    return indented_json_text(uri == kLevelsResource ? mcp_tool_list_levels(*model)
                                                     : mcp_tool_list_categories(*model));
  }
  return std::unexpected(tr_format("Неизвестный ресурс: {0}", uri));
}

}  // namespace dorvek::mcp
