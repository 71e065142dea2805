#pragma once

// What the live bridge keeps between frames: the identity of the open
// document as agents name it, and the open or save job that runs for an
// agent (at most one of the two). The document's review store is the
// window's own (`App::review_store`).

#include <chrono>
#include <filesystem>
#include <memory>
#include <mutex>
#include <optional>
#include <string>

#include "src/app/application/app.hpp"
#include "src/mcp/http/editor_request.hpp"
#include "src/mcp/model_tools/file_tools.hpp"
#include "src/model/load_job.hpp"
#include "src/review_issues/review_store.hpp"

namespace dorvek {

// A model being read for "dorvek_open_model"; its answer leaves once the
// model is installed.
struct PendingOpen {
  std::unique_ptr<ModelLoadJob> job;
  std::filesystem::path path;
  mcp::ReplySender<mcp::ToolReply> reply;
};

// A save running on its worker with a copy of the model (holding the
// review history's lock while it writes the model's own file); `done` is
// filled by the worker once.
struct SaveOutcome {
  mcp::ToolOutcome result;
  std::optional<std::filesystem::path> path;
  std::optional<SavedFile> saved_file;
};
struct SaveChannel {
  std::mutex mutex;
  std::optional<SaveOutcome> done;
};
struct PendingSave {
  std::shared_ptr<SaveChannel> channel;
  const Model* target = nullptr;  // the open model when the save started
  std::uint64_t revision = 0;     // the revision the copy holds
  mcp::ReplySender<mcp::ToolReply> reply;
};

struct McpLiveState {
  // The document the token names: a new model in the window is a new
  // document, with a new token and store.
  const Model* document = nullptr;
  std::string document_token;
  std::optional<PendingOpen> open;
  std::optional<PendingSave> save;
};

McpLiveState& live_state(App& app);

// The token of the open document (made when the document first shows).
const std::string& live_document_token(App& app);
// The open document's review store (the window's), opened on first use.
std::expected<ReviewStore*, std::string> review_store_mut(App& app);

// Starts "dorvek_open_model" or "dorvek_save_model" as a job, or refuses.
// A refusal is the returned reply; on success the sender went to the job.
std::optional<mcp::ToolReply> start_open_job(App& app, const json::JsonValue& arguments,
                                             mcp::ReplySender<mcp::ToolReply>& reply);
// The save as Ctrl+S makes it: the dialogs' project data stored into the
// model first, the window's unwritable changes refused with the model's,
// the review history locked while the model's own file is written, the
// file lock, the on-disk check and the backup of the save tool. Only the
// revision the worker saved is marked saved, and only in that document.
std::optional<mcp::ToolReply> start_save_job(App& app, const json::JsonValue& arguments,
                                             mcp::ReplySender<mcp::ToolReply>& reply);
// The same with another saver in place of the native save.
std::optional<mcp::ToolReply> start_save_job(App& app, const json::JsonValue& arguments,
                                             mcp::ReplySender<mcp::ToolReply>& reply,
                                             mcp::NativeSaver saver);
// Answers the job that finished, if any.
void poll_file_jobs(App& app);

// The status object of "dorvek_status" and of the summary resource.
json::JsonValue live_status(const App& app);

// The six tools that act on what the user sees; none for other names.
std::optional<mcp::ToolReply> run_view_tool(App& app, std::string_view name,
                                            const json::JsonValue& arguments);

// Refreshes what the views read of the model after a tool changed it.
void model_changed_by_agent(App& app);

}  // namespace dorvek
