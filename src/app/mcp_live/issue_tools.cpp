/*
 * Answers an agent's review issue calls from the review store of the open model and supplies the
 * checks for edit batches. run_review_issue_tool splits the calls: list, export and get reload the
 * store and read it, the opening inspection reads the model, and the rest go to change_issue once
 * model id and document token match. check_issue_edit_target and read_issue_completion also serve
 * the long edit check, which calls the former before its worker starts and again before the result
 * is taken up.
 */
#include "src/app/mcp_live/issue_tools.hpp"

#include <array>

#include <fmt/format.h>

#include "src/app/application/app.hpp"
#include "src/app/mcp_live/issues/opening_inspection.hpp"
#include "src/app/mcp_live/live_args.hpp"
#include "src/app/mcp_live/live_state.hpp"
#include "src/mcp/headless/model_tool_routes.hpp"
#include "src/model/model.hpp"
#include "src/review_issues/issue_lifecycle.hpp"

namespace dorvek {

using json::JsonArray;
using json::JsonObject;
using json::JsonValue;

namespace {

using namespace std::string_view_literals;

// The list's status filter is compared with these exactly, so "Queued" is refused instead of
// giving an empty list.
constexpr std::string_view kStatusNames[] = {"draft", "queued", "processing", "applied",
                                             "rejected"};

// A bare std::unexpected converts to whichever std::expected the caller returns, so one helper
// serves replies, revisions and parsed edits alike.
std::unexpected<std::string> refuse(std::string text) { return std::unexpected(std::move(text)); }

JsonArray issue_array(const std::vector<Issue>& issues) {
  JsonArray out;
  for (const Issue& issue : issues) out.push_back(issue.to_json_value());
  return out;
}

// Reads from the object it is given, which is either the call's arguments or one item of the
// `issues` array. The id is read first, so when both are bad the error is about the id.
std::expected<std::pair<std::uint64_t, std::uint64_t>, std::string> id_and_version(
    const JsonValue& arguments) {
  auto id = mcp::require_u64_arg(arguments, "id");
  if (!id) return std::unexpected(std::move(id.error()));
  auto version = mcp::require_u64_arg(arguments, "version");
  if (!version) return std::unexpected(std::move(version.error()));
  return std::pair{*id, *version};
}

// The tools that change an issue; `out` already holds the document members.
mcp::ToolReply change_issue(App& app, ReviewStore& store, std::string_view name,
                            const JsonValue& arguments, std::uint64_t revision, JsonObject out) {
  if (name == "dorvek_queue_issues") {
    const JsonValue* issues = arguments.find("issues");
    if (!issues || !issues->as_array() || issues->as_array()->empty())
      return refuse("Supply a nonempty issues array.");
    // The pairs are all read before queue_issues runs, so one malformed item refuses the call
    // before the store is touched.
    std::vector<std::pair<std::uint64_t, std::uint64_t>> pairs;
    for (const JsonValue& item : *issues->as_array()) {
      auto pair = id_and_version(item);
      if (!pair) return refuse(std::move(pair.error()));
      pairs.push_back(*pair);
    }
    auto queued = queue_issues(store, pairs);
    if (!queued) return refuse(std::move(queued.error()));
    out.insert("issues", JsonValue(issue_array(*queued)));
    return JsonValue(std::move(out));
  }
  auto pair = id_and_version(arguments);
  if (!pair) return refuse(std::move(pair.error()));
  const auto [id, version] = *pair;
  // Keeps this refusal when no branch below matches, so an unknown name ends at the common test
  // after the chain. A branch that succeeds replaces it with the changed issue.
  std::expected<Issue, std::string> changed = refuse(fmt::format("Unknown review tool {}.", name));
  if (name == "dorvek_edit_issue") {
    auto text = mcp::require_text_arg(arguments, "text");
    if (!text) return refuse(std::move(text.error()));
    changed = edit_issue(store, id, version, *text);
  } else if (name == "dorvek_claim_issue") {
    const JsonValue* protect = arguments.find("protect_claim");
    // Only a JSON true asks for protection; a missing key, false or a value of another type counts
    // as false.
    const bool protect_claim = protect && protect->as_bool() && *protect->as_bool();
    auto claimed = claim_issue(store, id, version, protect_claim);
    if (!claimed) return refuse(std::move(claimed.error()));
    // Present only when claim_issue made a token. dorvek_complete_issue and the edit check read it
    // back under the same name.
    if (claimed->second) out.insert("claim_token", JsonValue(std::move(*claimed->second)));
    changed = std::move(claimed->first);
  } else if (name == "dorvek_cancel_issue") {
    changed = cancel_issue(store, id, version);
  } else if (name == "dorvek_complete_issue") {
    auto completion = read_issue_completion(arguments, revision);
    if (!completion) return refuse(std::move(completion.error()));
    // Edits are checked on a staged copy first (the long edit check); a
    // call with edits that still arrives here is refused, never applied
    // unchecked.
    if (!completion->edits.empty()) return refuse("Model edits require native preflight.");
    out.insert("edits", JsonValue(JsonArray()));
    // A claim_token that is no string is passed on like a missing one, as an empty optional;
    // complete_issue decides whether that is enough.
    std::optional<std::string> token;
    if (const JsonValue* given = arguments.find("claim_token"); given && given->as_string())
      token = *given->as_string();
    changed = complete_issue(store, id, version, token, completion->applied, completion->result);
  }
  (void)app;
  if (!changed) return refuse(std::move(changed.error()));
  out.insert("issue", changed->to_json_value());
  return JsonValue(std::move(out));
}

}  // namespace

mcp::ToolReply run_review_issue_tool(App& app, std::string_view name, const JsonValue& arguments) {
  if (!app.model) return refuse("Open a model in the DORVEK desktop editor.");
  auto opened = review_store_mut(app);
  if (!opened) return refuse(std::move(opened.error()));
  ReviewStore& store = **opened;
  const std::uint64_t revision = app.model->revision;
  // These members open the successful replies, so an agent can repeat them in its next call: the
  // token as document_token, the revision as expected_model_revision.
  JsonObject out;
  out.insert("model_id", JsonValue(store.model_id()));
  out.insert("document_token", JsonValue(store.document_token));
  out.insert("model_revision", JsonValue(revision));

  // List and export do not ask for a model_id, because their replies are where an agent can learn
  // the id and token that other calls must repeat.
  const bool reads_queue = name == "dorvek_list_issues" || name == "dorvek_export_issues";
  if (!reads_queue) {
    auto model_id = mcp::require_text_arg(arguments, "model_id");
    if (!model_id) return refuse(std::move(model_id.error()));
    if (*model_id != store.model_id())
      return refuse("Model mismatch. Read the open document's review queue again.");
  }
  if (reads_queue || name == "dorvek_get_issue") {
    // Comes before the lookup, the filter and the export, so they all work on the reloaded issues.
    // A failed reload refuses the call and does not answer from the old list.
    if (auto reloaded = store.reload(); !reloaded) return refuse(std::move(reloaded.error()));
    if (name == "dorvek_export_issues") {
      out.insert("batch", export_issue_batch(store));
    } else if (name == "dorvek_get_issue") {
      auto id = mcp::require_u64_arg(arguments, "id");
      if (!id) return refuse(std::move(id.error()));
      // Stays null when no issue has the id, which leads to the refusal below. Otherwise it points
      // into the store's own list, so it must be used before that list changes.
      const Issue* found = nullptr;
      for (const Issue& issue : store.database.issues)
        if (issue.id == *id) found = &issue;
      if (!found) return refuse(fmt::format("Unknown issue {}.", *id));
      out.insert("issue", found->to_json_value());
    } else {
      JsonArray issues = issue_array(store.database.issues);
      // Without the key the whole list is returned. A key with a name outside the table is
      // refused, so a typing error cannot pass for "no such issues".
      if (arguments.find("status")) {
        auto status = mcp::require_text_arg(arguments, "status");
        if (!status) return refuse(std::move(status.error()));
        if (std::find(std::begin(kStatusNames), std::end(kStatusNames), *status) ==
            std::end(kStatusNames))
          return refuse("Unrecognized issue status.");
        mcp::retain_by_status(issues, *status);
      }
      out.insert("issues", JsonValue(std::move(issues)));
    }
    return JsonValue(std::move(out));
  }
  // dorvek_get_issue has already returned, so the token is demanded just of the inspection and of
  // the tools that change an issue.
  auto token = mcp::require_text_arg(arguments, "document_token");
  if (!token) return refuse(std::move(token.error()));
  // The inspection yields a wall and not an issue, and needs no issue id or version here, so it
  // must leave before change_issue asks for them.
  if (name == "dorvek_inspect_opening") {
    if (*token != store.document_token)
      return refuse("The active document changed. Read the review queue again.");
    auto inspected = inspect_opening_host(*app.model, arguments);
    if (!inspected) return refuse(std::move(inspected.error()));
    out.insert("wall", std::move(*inspected));
    return JsonValue(std::move(out));
  }
  // The model id alone is not enough: a token from an earlier opening can come with the right id,
  // and is stopped here.
  if (*token != store.document_token)
    return refuse("The document was reopened or switched. Read its review queue again.");
  return change_issue(app, store, name, arguments, revision, std::move(out));
}

// Gives one message whichever of the three members differs, and returns the revision that was
// matched.
std::expected<std::uint64_t, std::string> check_issue_revision(App& app,
                                                               const JsonValue& arguments) {
  if (!app.model) return refuse("Open a model first.");
  auto store = review_store_mut(app);
  if (!store) return refuse(std::move(store.error()));
  const JsonValue* model_id = arguments.find("model_id");
  const JsonValue* token = arguments.find("document_token");
  const JsonValue* revision = arguments.find("expected_model_revision");
  // With the model at revision 8, an expected_model_revision of 7 fails even if id and token
  // match. Each pointer is tested before it is read, so a missing member or one of the wrong type
  // counts as a mismatch.
  const bool same = model_id && model_id->as_string() &&
                    *model_id->as_string() == (*store)->model_id() && token && token->as_string() &&
                    *token->as_string() == (*store)->document_token && revision &&
                    revision->as_u64() && *revision->as_u64() == app.model->revision;
  if (!same) {
    return refuse(
        "The document or revision changed. Read dorvek_list_issues and verify the intended "
        "operation again.");
  }
  return app.model->revision;
}

std::expected<std::vector<ReviewEdit>, std::string> read_issue_edits(const JsonValue& arguments) {
  const JsonValue* edits = arguments.find("edits");
  // No key means an empty batch and not an error, so that a completion can carry text alone.
  // Callers that need edits test for empty themselves.
  if (!edits) return std::vector<ReviewEdit>();
  const JsonArray* list = edits->as_array();
  if (!list) return refuse("Expected an edits array.");
  // 256 edits pass and 257 are refused, before a single one is parsed.
  if (list->size() > 256) return refuse("Use at most 256 edits per batch.");
  std::vector<ReviewEdit> out;
  out.reserve(list->size());
  // The first invalid edit refuses the whole call, so a caller never gets part of a batch.
  for (const JsonValue& item : *list) {
    auto edit = read_review_edit(item);
    if (!edit) return refuse("Invalid edits: " + edit.error());
    out.push_back(std::move(*edit));
  }
  return out;
}

// `revision` is the caller's current model revision. The plain completion and the edit check both
// read their arguments here, so the same mistake gets the same refusal on either way.
std::expected<IssueCompletion, std::string> read_issue_completion(const JsonValue& arguments,
                                                                  std::uint64_t revision) {
  auto expected = mcp::require_u64_arg(arguments, "expected_model_revision");
  if (!expected) return refuse(std::move(expected.error()));
  if (*expected != revision)
    return refuse(fmt::format("The model changed. Inspect the target again at current revision {}.",
                              revision));
  auto status = mcp::require_text_arg(arguments, "status");
  if (!status) return refuse(std::move(status.error()));
  if (*status != "applied" && *status != "rejected")
    return refuse("Completion status must be applied or rejected.");
  auto result = mcp::require_text_arg(arguments, "result");
  if (!result) return refuse(std::move(result.error()));
  auto edits = read_issue_edits(arguments);
  if (!edits) return refuse(std::move(edits.error()));
  const bool applied = *status == "applied";
  // "rejected" with one edit is refused, while "rejected" or "applied" with none passes. Edits in
  // the result therefore imply `applied`, which the edit job relies on when it records the
  // completion.
  if (!applied && !edits->empty()) return refuse("A rejected issue cannot include model edits.");
  return IssueCompletion{std::move(*result), std::move(*edits), applied};
}

// Must hold both when a batch starts and when its result is taken up, so it reads the current
// state afresh and keeps nothing. On success it returns the model's current revision.
std::expected<std::uint64_t, std::string> check_issue_edit_target(App& app,
                                                                  const JsonValue& arguments,
                                                                  bool preview) {
  if (!app.model) return refuse("Open a model in the DORVEK desktop editor.");
  auto expected = mcp::require_u64_arg(arguments, "expected_model_revision");
  if (!expected) return refuse(std::move(expected.error()));
  const std::uint64_t revision = app.model->revision;
  if (*expected != revision)
    return refuse(fmt::format("The model changed. Inspect the target again at current revision {}.",
                              revision));
  auto opened = review_store_mut(app);
  if (!opened) return refuse(std::move(opened.error()));
  ReviewStore& store = **opened;
  auto model_id = mcp::require_text_arg(arguments, "model_id");
  if (!model_id) return refuse(std::move(model_id.error()));
  auto token = mcp::require_text_arg(arguments, "document_token");
  if (!token) return refuse(std::move(token.error()));
  if (*model_id != store.model_id() || *token != store.document_token)
    return refuse(
        "The requested model is no longer open in this editor. Read its issue queue again.");
  // Must precede the lookup, so that id and version are compared with the reloaded issues. A claim
  // or edit made since the agent last read the issue then shows as a changed version.
  if (auto reloaded = store.reload(); !reloaded) return refuse(std::move(reloaded.error()));
  auto pair = id_and_version(arguments);
  if (!pair) return refuse(std::move(pair.error()));
  auto issue = issue_at_version(store.database, pair->first, pair->second);
  if (!issue) {
    return refuse(fmt::format(
        "Review issue {} or its claim changed. Read its latest version before checking edits.",
        pair->first));
  }
  // Tested ahead of the status, so neither a claim nor a preview opens a linked element to edits.
  // A text-only completion goes through change_issue, which does not call this check.
  if (std::holds_alternative<LinkedElementAnchor>((*issue)->anchor))
    return refuse("This issue targets a linked model: record a text-only review result for it.");
  if (auto fits = check_anchor_for_document(**issue, store.source_id, store.document_token); !fits)
    return refuse(std::move(fits.error()));
  // A claim counts only under the document token it was made with. An issue claimed under another
  // token falls through to the refusal at the end.
  if ((*issue)->status == IssueStatus::Processing &&
      (*issue)->claim_document_token == store.document_token) {
    std::optional<std::string> claim;
    if (const JsonValue* given = arguments.find("claim_token"); given && given->as_string())
      claim = *given->as_string();
    // Applies to a preview too: once an issue is claimed, its edits cannot be tried without
    // passing the claim check.
    if (auto checked = check_claim_token(store.database, pair->first, pair->second, claim);
        !checked)
      return refuse(std::move(checked.error()));
    return revision;
  }
  // A queued issue may be previewed before it is claimed, but applying edits needs the Processing
  // state above. A draft, applied or rejected issue is refused in both cases.
  if ((*issue)->status == IssueStatus::Queued && preview) return revision;
  return refuse("This issue is not available for model edits in this window.");
}

}  // namespace dorvek
