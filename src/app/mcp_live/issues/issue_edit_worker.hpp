#pragma once

// The worker that checks a review issue's edit batch: it applies the batch
// to a staged copy of the open model and runs the native writer over the
// result as a check (the bytes reach no file), then sends one outcome. A
// completion hands the staged model back for the window to adopt; a
// preview returns only the per-edit results.
//
// The window's cancel flag (set when the MCP server stops or the window
// closes) is looked at before each edit and before the native writer, so an
// abandoned check stops early instead of writing a whole model for nobody.

#include <atomic>
#include <chrono>
#include <expected>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "src/app/mcp_live/issues/review_edit.hpp"
#include "src/json/value.hpp"
#include "src/mcp/http/editor_request.hpp"
#include "src/model/model.hpp"
#include "src/model/save/save_native.hpp"

namespace dorvek {

struct IssueEditOutcome {
  std::optional<Model> staged;  // a completion's edited copy; none for a preview
  std::vector<json::JsonValue> results;
};
using IssueEditMessage = std::expected<IssueEditOutcome, std::string>;

// The native writer the check runs (save_native; tests put another).
using IssueEditWriter = std::function<std::expected<NativeSave, std::string>(const Model&)>;

struct IssueEditJob {
  mcp::ReplySender<IssueEditMessage> outcome;
  std::vector<ReviewEdit> edits;
  Model staged;
  std::function<void()> redraw;  // asks the window for a frame; may be empty
  bool preview = true;
  std::shared_ptr<const std::atomic<bool>> cancel;
  IssueEditWriter writer;  // empty: save_native
  // When the requester stops waiting: a native opening cut's bridge calls
  // end there instead of running on for nobody.
  std::optional<std::chrono::steady_clock::time_point> deadline;
};

// The thread's body: exactly one message, then a redraw request.
void run_issue_edit_job(IssueEditJob job);

}  // namespace dorvek
