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
#include "src/i18n/tr.hpp"
#include "src/mcp/model_tools/sheet_pdf_export.hpp"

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
  mcp::SheetPdfArguments arguments;
  std::uint64_t revision = 0;
  std::chrono::steady_clock::time_point enqueued_at;
  std::shared_ptr<std::atomic<bool>> cancel = std::make_shared<std::atomic<bool>>(false);
};

// Every check that needs no drawing, the document scope and the
// destination's included, so that a call bound to fail is refused before
// any sheet is drawn.
std::expected<SheetExportInput, std::string> check_sheet_export(
    App& app, const JsonValue& arguments, std::chrono::steady_clock::time_point enqueued_at) {
  auto revision = check_issue_revision(app, arguments);
  if (!revision) return std::unexpected(std::move(revision.error()));
  auto checked = mcp::read_sheet_pdf_arguments(*app.model, arguments);
  if (!checked) return std::unexpected(std::move(checked.error()));
  SheetExportInput input;
  input.arguments = std::move(*checked);
  input.revision = *revision;
  input.enqueued_at = enqueued_at;
  input.model = export_snapshot(*app.model);
  return input;
}

// The body of the job: it gives up once the agent's wait is over.
mcp::ToolReply run_sheet_pdf_job(const SheetExportInput& input) {
  mcp::SheetPdfLimits limits;
  limits.cancel = input.cancel.get();
  limits.deadline = input.enqueued_at + kSheetExportLimit;
  return mcp::run_sheet_pdf_export(*input.model, input.arguments, input.revision, limits,
                                   floor_plan_linework);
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
                                          CancelOnDrop(std::move(cancel)), request.request_id};
  return std::nullopt;
}

void abandon_sheet_export(App& app) {
  if (!app.mcp_live || !app.mcp_live->sheet_export) return;
  app.mcp_live->sheet_export->job.cancel();
  app.mcp_live->sheet_export.reset();
}

}  // namespace dorvek
