#pragma once

// The life cycle of review issues as agents drive it: queue (draft or
// rejected), claim (queued, optionally protected by a token only the
// claimer sees), cancel (queued or processing back to draft), edit the text
// (draft, queued or rejected) and record the result of a processing issue.
//
// Every change runs the same protocol: take the review folder's lock, read
// the history afresh from disk, change that copy, write it and only then
// replace the store's copy. A change another editor window wrote in between
// is therefore kept, and a refused change writes nothing. Messages are fixed
// English texts for the agent.

#include <cstdint>
#include <expected>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "src/json/value.hpp"
#include "src/review_issues/review_store.hpp"

namespace dorvek {

// The text without surrounding white space; "Enter a review comment." when
// nothing is left.
std::expected<std::string, std::string> normalize_comment_text(std::string_view text);

// The issue with that id at that version: "Review issue {id} does not
// exist." or "Review issue {id} changed (expected version {v}, current {c}).".
std::expected<Issue*, std::string> issue_at_version(Database& database, std::uint64_t id,
                                                    std::uint64_t version);

// A protected claim asks for its token at its version; an unprotected issue
// takes none: "Invalid or missing claim_token for this processing version.".
std::expected<void, std::string> check_claim_token(const Database& database, std::uint64_t id,
                                                   std::uint64_t version,
                                                   const std::optional<std::string>& token);

// Whether the issue still fits the open document: drawn on its current
// source, and no temporary element ids of another open document.
std::expected<void, std::string> check_anchor_for_document(const Issue& issue,
                                                           std::string_view source_id,
                                                           std::string_view document_token);

// The next version with a status and result; the claim document goes.
// "Review issue version exhausted." at the last version.
std::expected<void, std::string> set_issue_status(Issue& issue, IssueStatus status,
                                                  std::optional<std::string> result);

// A new issue of the open document (draft, or queued at once) with the
// next id; `input_source` "text" or "voice_stt". The anchor is checked
// (anchor_validation.hpp) before anything is locked.
std::expected<Issue, std::string> create_issue(ReviewStore& store, std::string_view text,
                                               Anchor anchor, ViewContext view,
                                               std::uint64_t model_revision,
                                               std::string_view input_source, bool queue);

// Removes a draft or rejected issue; its id is never given again.
std::expected<void, std::string> delete_issue(ReviewStore& store, std::uint64_t id,
                                              std::uint64_t version);
// A new anchor and view for a draft or rejected issue, drawn on the open
// document as it is now: the way an issue whose source moved on is made
// queueable again. The issue becomes a draft.
std::expected<Issue, std::string> reanchor_issue(ReviewStore& store, std::uint64_t id,
                                                 std::uint64_t version, Anchor anchor,
                                                 ViewContext view, std::uint64_t model_revision);

std::expected<std::vector<Issue>, std::string> queue_issues(
    ReviewStore& store, std::span<const std::pair<std::uint64_t, std::uint64_t>> id_versions);
// The claimed issue and, when protected, the token (64 hex digits).
std::expected<std::pair<Issue, std::optional<std::string>>, std::string> claim_issue(
    ReviewStore& store, std::uint64_t id, std::uint64_t version, bool protect);
std::expected<Issue, std::string> cancel_issue(ReviewStore& store, std::uint64_t id,
                                               std::uint64_t version);
std::expected<Issue, std::string> edit_issue(ReviewStore& store, std::uint64_t id,
                                             std::uint64_t version, std::string_view text);
// Records "applied" or "rejected" with the result text for the processing
// issue this open document claimed.
std::expected<Issue, std::string> complete_issue(ReviewStore& store, std::uint64_t id,
                                                 std::uint64_t version,
                                                 const std::optional<std::string>& claim_token,
                                                 bool applied, std::string_view result);

// The queued issues as a batch an agent works through.
json::JsonValue export_issue_batch(const ReviewStore& store);

}  // namespace dorvek
