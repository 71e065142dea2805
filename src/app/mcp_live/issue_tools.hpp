#pragma once

// The review issue tools of the window (list, export, get, queue, claim,
// cancel, edit, complete, preview, inspect opening) and the admission
// checks they share with undo, redo and the long edit check. Every reply
// names the open document ("model_id", "document_token") and the model
// revision the agent must send with its next changing call.

#include <cstdint>
#include <expected>
#include <string>
#include <string_view>
#include <vector>

#include "src/app/mcp_live/issues/review_edit.hpp"
#include "src/json/value.hpp"
#include "src/mcp/http/editor_request.hpp"

namespace dorvek {

struct App;

mcp::ToolReply run_review_issue_tool(App& app, std::string_view name,
                                     const json::JsonValue& arguments);

// "model_id", "document_token" and "expected_model_revision" name the open
// document and its current revision: the revision, or one refusal.
std::expected<std::uint64_t, std::string> check_issue_revision(App& app,
                                                               const json::JsonValue& arguments);

// "edits": none is an empty list; at most 256 records.
std::expected<std::vector<ReviewEdit>, std::string> read_issue_edits(
    const json::JsonValue& arguments);

struct IssueCompletion {
  std::string result;
  std::vector<ReviewEdit> edits;
  bool applied = false;
};
std::expected<IssueCompletion, std::string> read_issue_completion(const json::JsonValue& arguments,
                                                                  std::uint64_t revision);

// Before a preview or completion with edits is checked, and again when its
// answer is taken up: the model, revision, document and an issue this
// window may work on (queued, for a preview only, or processing under this
// document's claim). The current revision, or one refusal.
std::expected<std::uint64_t, std::string> check_issue_edit_target(App& app,
                                                                  const json::JsonValue& arguments,
                                                                  bool preview);

}  // namespace dorvek
