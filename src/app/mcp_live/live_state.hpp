#pragma once

// What the live bridge keeps between frames: the identity of the open
// document as agents name it, and the open or save job that runs for an
// agent (at most one of the two). The document's review store is the
// window's own (`App::review_store`).

#include <array>
#include <atomic>
#include <chrono>
#include <filesystem>
#include <map>
#include <memory>
#include <optional>
#include <string>

#include "src/app/application/app.hpp"
#include "src/app/mcp_live/issues/issue_edit_worker.hpp"
#include "src/mcp/http/editor_request.hpp"
#include "src/mcp/model_tools/file_tools.hpp"
#include "src/model/project_data/editor_state_fingerprint.hpp"
#include "src/review_issues/review_saves.hpp"
#include "src/review_issues/review_store.hpp"

namespace dorvek {

// A model being read for "dorvek_open_model"; its answer leaves once the
// model is installed.
struct PendingOpen {
  JobHandle job;
  std::filesystem::path path;
  mcp::ReplySender<mcp::ToolReply> reply;
  std::chrono::steady_clock::time_point enqueued_at;
};

// A save running as a job with a copy of the model (holding the review
// history's lock while it writes the model's own file); its outcome is
// collected once.
struct SaveOutcome {
  mcp::ToolOutcome result;
  std::optional<std::filesystem::path> path;
  std::optional<SavedFile> saved_file;
  // Where the saved copy holds the walls the session placed.
  std::map<ElementId, std::array<Point3d, 2>> saved_wall_axes = {};
  // For the review history's after-save step: where the file went, the
  // digest of its bytes and the lock held since before the write.
  SavedInto into = SavedInto::OwnFile;
  std::string revision_digest = {};
  std::optional<ReviewSaveLock> review_lock = std::nullopt;
};
struct PendingSave {
  JobHandle job;
  const Model* target = nullptr;  // the open model when the save started
  std::uint64_t revision = 0;     // the revision the copy holds
  mcp::ReplySender<mcp::ToolReply> reply;
  std::chrono::steady_clock::time_point enqueued_at;
  // The agent was told the save goes on past its request's limit: the
  // result is the status line's to report.
  bool answered_early = false;
};

// Sets a worker's cancel flag when the slot holding it goes (stopping the
// server, closing the window, or the answer taken up).
struct CancelOnDrop {
  std::shared_ptr<std::atomic<bool>> flag;
  CancelOnDrop() = default;
  explicit CancelOnDrop(std::shared_ptr<std::atomic<bool>> f) : flag(std::move(f)) {}
  CancelOnDrop(CancelOnDrop&&) noexcept = default;
  CancelOnDrop& operator=(CancelOnDrop&& other) noexcept {
    if (flag) flag->store(true);
    flag = std::move(other.flag);
    return *this;
  }
  ~CancelOnDrop() {
    if (flag) flag->store(true);
  }
};

// A review issue's edit batch being checked on the "dorvek-review-edits"
// worker; the editor state it was started on is kept to see whether the
// window changed meanwhile.
struct PendingIssueEdit {
  mcp::ReplySender<mcp::ToolReply> reply;
  JobHandle job;
  std::chrono::steady_clock::time_point enqueued_at;
  json::JsonValue arguments;
  EditorFingerprint fingerprint{};
  bool preview = true;
  // Set when the server stops, the window closes or the agent cancels the
  // call: the worker then stops before its next edit or the native writer,
  // and a native opening cut within a second.
  CancelOnDrop cancel;
  // The agent's JSON-RPC id of the call, which its cancellation names.
  json::JsonValue request_id;
};

// A sheet set being published for "dorvek_export_sheets_pdf" on its own
// worker; its answer leaves in the frame after the file is written.
struct PendingSheetExport {
  mcp::ReplySender<mcp::ToolReply> reply;
  JobHandle job;
  // Set when the server stops, the window closes or the agent cancels the
  // call: no page after that, and no file.
  CancelOnDrop cancel;
  json::JsonValue request_id;
};

struct McpLiveState {
  // The document the token names: a new model in the window is a new
  // document, with a new token and store.
  const Model* document = nullptr;
  std::string document_token;
  std::optional<PendingOpen> open;
  std::optional<PendingSave> save;
  std::optional<PendingIssueEdit> issue_edit;
  std::optional<PendingSheetExport> sheet_export;
  // The native writer the edit check runs (empty: save_native).
  IssueEditWriter issue_edit_writer;
  // How long a save may keep its agent waiting: past this the agent hears
  // that it goes on, before its connection's own 120 s wait ends in a bare
  // timeout (a test shortens it).
  std::chrono::steady_clock::duration save_answer_limit = std::chrono::seconds(110);
};

McpLiveState& live_state(App& app);

// The token of the open document (made when the document first shows).
const std::string& live_document_token(App& app);
// The open document's review store (the window's), opened on first use.
std::expected<ReviewStore*, std::string> review_store_mut(App& app);

// Starts "dorvek_open_model" or "dorvek_save_model" as a job, or refuses.
// A refusal is the returned reply; on success the sender went to the job.
// An open still reading when its request has waited 120 s is stopped and
// refused: the agent's connection gives up then, and a model adopted after
// that would change the window behind an answer of failure.
std::optional<mcp::ToolReply> start_open_job(
    App& app, const json::JsonValue& arguments, mcp::ReplySender<mcp::ToolReply>& reply,
    std::chrono::steady_clock::time_point enqueued_at = std::chrono::steady_clock::now());
// The save as Ctrl+S makes it: the dialogs' project data stored into the
// model first, the window's unwritable changes refused with the model's,
// the review history locked while the model's own file is written, the
// file lock, the on-disk check and the backup of the save tool. Only the
// revision the worker saved is marked saved, and only in that document. A
// save still writing when its request has waited `save_answer_limit` is
// not stopped (a half-written save is worse than a late one): the agent is
// told it goes on, and the status line reports how it ended.
std::optional<mcp::ToolReply> start_save_job(
    App& app, const json::JsonValue& arguments, mcp::ReplySender<mcp::ToolReply>& reply,
    std::chrono::steady_clock::time_point enqueued_at = std::chrono::steady_clock::now());
// The same with another saver in place of the native save.
std::optional<mcp::ToolReply> start_save_job(
    App& app, const json::JsonValue& arguments, mcp::ReplySender<mcp::ToolReply>& reply,
    mcp::NativeSaver saver,
    std::chrono::steady_clock::time_point enqueued_at = std::chrono::steady_clock::now());
// The limits of the agents' open and save by the time their requests have
// waited: an open past 120 s is stopped and refused, a save past
// `save_answer_limit` is answered that it goes on. Their results are
// collected by the window's job board.
void check_agent_job_limits(App& app);

// "dorvek_preview_issue", and "dorvek_complete_issue" with edits: checks
// the call, copies the model and starts the worker, or refuses (the
// returned reply; otherwise the sender went to the job).
std::optional<mcp::ToolReply> start_issue_edit_check(App& app, mcp::CallToolRequest& request,
                                                     bool preview);
// The server stops or the window closes: the running check is cancelled
// and its requester dropped; the open model stays as it is.
void abandon_issue_edit(App& app);

// The status object of "dorvek_status" and of the summary resource.
json::JsonValue live_status(const App& app);

// The six tools that act on what the user sees; none for other names.
std::optional<mcp::ToolReply> run_view_tool(App& app, std::string_view name,
                                            const json::JsonValue& arguments);

// The four wall-to-grid lock tools, under the document and revision check.
bool is_wall_grid_tool(std::string_view name);
mcp::ToolReply run_wall_grid_tool(App& app, std::string_view name,
                                  const json::JsonValue& arguments);

// "dorvek_export_sheets_pdf": the document, sheet list and destination
// checks, then the set published on a copy of the model and the file
// written in one rename; run here to its end.
mcp::ToolReply export_sheets_pdf_tool(App& app, const json::JsonValue& arguments);
// The same checks, then the publishing as a worker's job (one at a time)
// answered in a later frame; a refusal is the returned reply, otherwise
// the sender went to the job.
std::optional<mcp::ToolReply> start_sheet_export_job(App& app, mcp::CallToolRequest& request);
// The server stops or the window closes: the export is cancelled before
// its next page and writes nothing.
void abandon_sheet_export(App& app);

// The agent cancelled the call with this id: a check or an export it
// started stops, and answers with its cancelled text in a later frame. Other
// ids, and calls already answered, are let be.
void cancel_agent_call(App& app, const json::JsonValue& request_id);

// Refreshes what the views read of the model after a tool changed it.
void model_changed_by_agent(App& app);

}  // namespace dorvek
