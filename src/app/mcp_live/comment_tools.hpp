#pragma once

// The comment tools of the window: an agent writes a review issue anchored
// to the selection or to element ids of the open model, as the user does in
// the comments panel, and shows a stored issue to the user (its elements
// selected). The anchor capture from the selection and from ids lives here
// too, for the comments panel to share.

#include <cstdint>
#include <expected>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "src/json/value.hpp"
#include "src/mcp/http/editor_request.hpp"
#include "src/review_issues/review_history.hpp"

namespace dorvek {

struct App;
struct ViewRef;

// Where a new issue is anchored; kinds in declared order.
struct IssueTarget {
  enum class Kind : std::uint8_t {
    LinkedElement,
    Selection,
    Elements,
    Area,
    SectionBox,
    Attachment
  };
  Kind kind = Kind::Selection;
  std::vector<std::int64_t> ids;  // Elements
  std::string link_id;            // LinkedElement
  std::int64_t source_element_id = 0;
  std::string identity;
  std::uint64_t link_revision = 0;
  std::array<double, 3> min_m{};  // Area
  std::array<double, 3> max_m{};
};

struct CreateIssueRequest {
  std::string model_id;
  std::string document_token;
  std::uint64_t expected_model_revision = 0;
  std::string text;
  IssueTarget target;
  bool queued = false;  // "status": "draft" (default) or "queued"
};

struct ShowIssueRequest {
  std::string model_id;
  std::string document_token;
  std::uint64_t expected_model_revision = 0;
  std::uint64_t id = 0;
  std::uint64_t version = 0;
};

// Object or array form; strict keys; the JSON reader's one-line error.
std::expected<CreateIssueRequest, std::string> read_create_issue(const json::JsonValue& value);
std::expected<IssueTarget, std::string> read_issue_target(const json::JsonValue& value);
std::expected<ShowIssueRequest, std::string> read_show_issue(const json::JsonValue& value);

// The anchor of the selected elements (ascending ids) or of the given ids
// (their order), with the active view's context.
std::expected<std::pair<Anchor, ViewContext>, std::string> capture_selection_anchor(const App& app);
std::expected<std::pair<Anchor, ViewContext>, std::string> capture_element_ids_anchor(
    const App& app, std::vector<std::int64_t> ids);

// The view context an issue records for `view` (a plan with its level, a 3D
// view with `level`); other kinds of view cannot carry an issue.
std::expected<ViewContext, std::string> view_context_of(const App& app, const ViewRef& view,
                                                        std::optional<std::int64_t> level);

mcp::ToolReply create_issue_tool(App& app, const json::JsonValue& arguments);
mcp::ToolReply show_issue_tool(App& app, const json::JsonValue& arguments);

}  // namespace dorvek
