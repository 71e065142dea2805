#include <atomic>
#include <chrono>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "src/app/application/export_job.hpp"
#include "src/app/jobs/start_job.hpp"
#include "src/app/mcp_live/issue_tools.hpp"
#include "src/app/mcp_live/live_state.hpp"
#include "src/app/mcp_live/live_utilities.hpp"
#include "src/app/native_sheet/floor_plan_linework.hpp"
#include "src/export/sheet_publish/sheet_set_pdf.hpp"
#include "src/files/outside_path.hpp"
#include "src/i18n/tr.hpp"
#include "src/mcp/model_tools/guarded_output.hpp"

namespace dorvek {

using json::JsonArray;
using json::JsonObject;
using json::JsonValue;

namespace {

// The agent's connection waits 120 s for an answer and the window refuses
// calls that waited that long: the job gives up shortly before.
constexpr std::chrono::seconds kSheetExportLimit{118};

// What the job needs, copied on the interface thread; the model copy is the
// job's alone, so the window goes on editing the open one meanwhile.
struct SheetExportInput {
  std::shared_ptr<const Model> model;
  std::vector<ElementId> sheet_ids;
  std::string output_path;
  bool allow_partial = false;
  std::uint64_t revision = 0;
  std::chrono::steady_clock::time_point enqueued_at;
  std::shared_ptr<std::atomic<bool>> cancel = std::make_shared<std::atomic<bool>>(false);
};

// Every check that needs no drawing, the destination's included, so that a
// call bound to fail is refused before any sheet is drawn.
std::expected<SheetExportInput, std::string> check_sheet_export(
    App& app, const JsonValue& arguments, std::chrono::steady_clock::time_point enqueued_at) {
  auto revision = check_issue_revision(app, arguments);
  if (!revision) return std::unexpected(std::move(revision.error()));
  const JsonValue* ids = arguments.find("sheet_ids");
  if (!ids || !ids->as_array())
    return std::unexpected(std::string("Supply sheet_ids in print order."));
  SheetExportInput input;
  for (const JsonValue& id : *ids->as_array()) {
    if (const auto signed_id = id.as_i64()) {
      input.sheet_ids.push_back(*signed_id);
    } else if (id.as_u64() && *id.as_u64() <= static_cast<std::uint64_t>(INT64_MAX)) {
      input.sheet_ids.push_back(static_cast<ElementId>(*id.as_u64()));
    } else {
      return std::unexpected(std::string("Every sheet ID must be an integer."));
    }
  }
  const JsonValue* output = arguments.find("output_path");
  if (!output || !output->as_string()) return std::unexpected(std::string("Specify output_path."));
  if (auto refused = outside_path_refusal(*output->as_string()))
    return std::unexpected(std::move(*refused));
  if (!extension_is_pdf(*output->as_string()))
    return std::unexpected(std::string("Choose a PDF destination with the .pdf extension."));
  if (auto refused = mcp::export_destination_refusal(*app.model, *output->as_string()))
    return std::unexpected(std::move(*refused));
  const JsonValue* partial = arguments.find("allow_partial");
  input.allow_partial = partial && partial->as_bool() && *partial->as_bool();
  input.output_path = *output->as_string();
  input.revision = *revision;
  input.enqueued_at = enqueued_at;
  input.model = export_snapshot(*app.model);
  return input;
}

// The body of the job: every page drawn before the file is written, then
// the file replaced in one rename; any failure leaves the old file as it was.
mcp::ToolReply run_sheet_pdf_job(const SheetExportInput& input) {
  const auto expired = [&] {
    return input.cancel->load() ||
           std::chrono::steady_clock::now() - input.enqueued_at >= kSheetExportLimit;
  };
  if (expired()) return std::unexpected(std::string(tr("Экспорт отменён.")));
  native_sheet::SheetSetRequest request;
  request.sheet_ids = input.sheet_ids;
  request.allow_partial = input.allow_partial;
  request.plan_linework = floor_plan_linework;
  request.cancel = input.cancel.get();
  request.deadline = input.enqueued_at + kSheetExportLimit;
  auto published = native_sheet::publish_sheet_set_pdf(*input.model, request);
  if (!published) return std::unexpected(std::move(published.error()));
  if (expired()) return std::unexpected(std::string("Sheet export expired or was cancelled."));
  if (auto written = mcp::write_guarded_output(*input.model, input.output_path, published->bytes,
                                               /*native_save=*/false);
      !written)
    return std::unexpected(std::move(written.error()));
  JsonArray ids, warnings;
  for (const ElementId id : input.sheet_ids)
    ids.push_back(JsonValue(static_cast<std::int64_t>(id)));
  for (std::string& warning : published->warnings)
    warnings.push_back(JsonValue(std::move(warning)));
  JsonObject out;
  out.insert("bytes", JsonValue(static_cast<std::uint64_t>(published->bytes.size())));
  out.insert("model_revision", JsonValue(input.revision));
  out.insert("output_path", JsonValue(input.output_path));
  out.insert("pages", JsonValue(static_cast<std::uint64_t>(input.sheet_ids.size())));
  out.insert("sheet_ids", JsonValue(std::move(ids)));
  out.insert("warnings", JsonValue(std::move(warnings)));
  return JsonValue(std::move(out));
}

void collect_sheet_export(App& app, mcp::ToolReply reply) {
  if (!app.mcp_live || !app.mcp_live->sheet_export) return;
  PendingSheetExport pending = std::move(*app.mcp_live->sheet_export);
  app.mcp_live->sheet_export.reset();
  pending.reply.send(std::move(reply));
}

}  // namespace

mcp::ToolReply export_sheets_pdf_tool(App& app, const JsonValue& arguments) {
  auto input = check_sheet_export(app, arguments, std::chrono::steady_clock::now());
  if (!input) return std::unexpected(std::move(input.error()));
  return run_sheet_pdf_job(*input);
}

std::optional<mcp::ToolReply> start_sheet_export_job(App& app, mcp::CallToolRequest& request) {
  McpLiveState& state = live_state(app);
  if (state.sheet_export)
    return std::unexpected(std::string("A sheet export is running. Retry when it finishes."));
  auto input = check_sheet_export(app, request.arguments, request.enqueued_at);
  if (!input) return std::unexpected(std::move(input.error()));
  std::shared_ptr<std::atomic<bool>> cancel = input->cancel;
  JobHandle handle = start_job(
      app.jobs, JobOptions("sheet export", app.context.request_frame).thread_named("dorvek-sheets"),
      [input = std::move(*input)](JobControl&) { return run_sheet_pdf_job(input); },
      [&app](mcp::ToolReply reply) { collect_sheet_export(app, std::move(reply)); });
  if (!handle.start_error().empty()) return std::unexpected(handle.start_error());
  state.sheet_export = PendingSheetExport{std::move(request.reply), std::move(handle),
                                          CancelOnDrop(std::move(cancel))};
  return std::nullopt;
}

void abandon_sheet_export(App& app) {
  if (!app.mcp_live || !app.mcp_live->sheet_export) return;
  app.mcp_live->sheet_export->job.cancel();
  app.mcp_live->sheet_export.reset();
}

}  // namespace dorvek
