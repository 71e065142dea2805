/*
 * Moves review issues between draft, queued, processing, applied and rejected. An operation checks
 * what it can without the database, then runs a lambda through mutate() that finds the issue at
 * the version the caller expects, tests its status, changes it and answers with a copy.
 * set_issue_status raises the version on each move, so a caller holding an older version is
 * refused. Protected claims are tied to that version as well, and the lookups rely on the issues
 * being sorted by id.
 */
#include "src/review_issues/issue_lifecycle.hpp"

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstring>
#include <limits>

#include <fmt/format.h>
#include <sys/random.h>

#include "src/i18n/unicode_text.hpp"
#include "src/json/sink.hpp"
#include "src/review_issues/anchor_validation.hpp"
#include "src/review_issues/review_mutation.hpp"

namespace dorvek {

namespace {

using Digest = std::array<std::uint8_t, 32>;

// Hashes the token's text as given, not the 32 bytes it spells, so the same digits in upper case
// would not match.
Digest token_digest(std::string_view token) {
  json::Sha256Sink sink;
  (void)sink.write(token);
  return sink.finish();
}

std::expected<std::string, std::string> new_claim_token() {
  std::uint8_t random[32];
  std::size_t got = 0;
  // getrandom may deliver fewer bytes than asked or be interrupted by a signal. The loop goes on
  // from what has arrived, and an interruption adds nothing to the count.
  while (got < sizeof random) {
    const ssize_t n = ::getrandom(random + got, sizeof random - got, 0);
    if (n < 0) {
      if (errno == EINTR) continue;
      return std::unexpected(
          fmt::format("Cannot generate a claim token: {}", std::strerror(errno)));
    }
    got += static_cast<std::size_t>(n);
  }
  // 32 bytes become 64 hex digits, the length check_claim_token insists on.
  std::string token;
  for (std::uint8_t byte : random) token += fmt::format("{:02x}", byte);
  return token;
}

// The return type is taken from the lambda, so each operation keeps its own kind of answer.
// declval stands in for a database in an unevaluated expression; nothing is called there.
template <class Change>
auto mutate(ReviewStore& store, Change&& change) -> decltype(change(std::declval<Database&>())) {
  return mutate_review_history(store, std::forward<Change>(change));
}

}  // namespace

// Keeps a claim only while its issue exists, is still processing and has the version the claim was
// made for. Operations that move an issue on can therefore leave the claim entry behind for this
// function.
void prune_review_claims(Database& database) {
  std::erase_if(database.protected_claims, [&](const auto& entry) {
    const auto& [id, claim] = entry;
    const auto it =
        std::lower_bound(database.issues.begin(), database.issues.end(), id,
                         [](const Issue& issue, std::uint64_t key) { return issue.id < key; });
    // lower_bound gives the first id not below the one sought: looking for 5 among 3 and 8 lands
    // on 8. Hence the id comparison, and the end test must come before anything is read through
    // the iterator.
    return it == database.issues.end() || it->id != id || it->status != IssueStatus::Processing ||
           it->version != claim.version;
  });
  // Follows from the claims that are left, so it can fall from 2 back to 1 when the last one goes.
  database.schema_version = database.protected_claims.empty() ? 1 : 2;
}

// Answers with an owned copy, so the result does not depend on the caller's buffer. Text that is
// empty after trimming is an error, not an empty comment.
std::expected<std::string, std::string> normalize_comment_text(std::string_view text) {
  const std::string_view trimmed = trim_unicode_whitespace(text);
  if (trimmed.empty()) return std::unexpected(std::string("Enter a review comment."));
  return std::string(trimmed);
}

// The pointer leads into database.issues, so adding or erasing an issue can invalidate it; use it
// only within the same change.
std::expected<Issue*, std::string> issue_at_version(Database& database, std::uint64_t id,
                                                    std::uint64_t version) {
  const auto it =
      std::lower_bound(database.issues.begin(), database.issues.end(), id,
                       [](const Issue& issue, std::uint64_t key) { return issue.id < key; });
  if (it == database.issues.end() || it->id != id)
    return std::unexpected(fmt::format("Review issue {} does not exist.", id));
  // A caller that read version 3 is refused once the issue is at 4, so it cannot overwrite a
  // change it has not seen.
  if (it->version != version) {
    return std::unexpected(fmt::format("Review issue {} changed (expected version {}, current {}).",
                                       id, version, it->version));
  }
  return &*it;
}

std::expected<void, std::string> check_claim_token(const Database& database, std::uint64_t id,
                                                   std::uint64_t version,
                                                   const std::optional<std::string>& token) {
  const auto claim = database.protected_claims.find(id);
  // Without a stored claim the caller must pass no token, and a token given anyway is refused.
  // With one, the token must be there, the version must be the claimed one, and the digests must
  // agree. Length is tested before hashing, so text of another size is never hashed.
  const bool passes = claim == database.protected_claims.end()
                          ? !token.has_value()
                          : token && claim->second.version == version && token->size() == 64 &&
                                token_digest(*token) == claim->second.digest;
  if (passes) return {};
  return std::unexpected(
      std::string("Invalid or missing claim_token for this processing version."));
}

// Decides whether the issue's anchor still means the same elements in the document that is open
// now.
std::expected<void, std::string> check_anchor_for_document(const Issue& issue,
                                                           std::string_view source_id,
                                                           std::string_view document_token) {
  if (issue.source_id != source_id) {
    return std::unexpected(std::string(
        "The model source changed. Capture the anchor again before applying this issue."));
  }
  // A different document token matters only when negative ids are involved, since those belong to
  // the session that made them. Captured in another open document of the same source, ids {7, 40}
  // pass and {7, -12} are refused.
  if (issue.document_token != document_token && has_unsaved_element_ids(issue.anchor)) {
    return std::unexpected(std::string(
        "This selection includes temporary element IDs from another open document. Capture the "
        "anchor again."));
  }
  return {};
}

// Raises the version, stamps the time and replaces the result, all or nothing: the one possible
// failure is tested before the first change.
std::expected<void, std::string> set_issue_status(Issue& issue, IssueStatus status,
                                                  std::optional<std::string> result) {
  // One more increment would wrap to 0, and versions already used could then match again.
  if (issue.version == std::numeric_limits<std::uint64_t>::max())
    return std::unexpected(std::string("Review issue version exhausted."));
  ++issue.version;
  const auto now = std::chrono::duration_cast<std::chrono::milliseconds>(
                       std::chrono::system_clock::now().time_since_epoch())
                       .count();
  // The time never moves backwards: with 5000 stored and a clock at 4000, 5000 stays. A clock
  // before the epoch counts as 0.
  issue.updated_ms = std::max<std::uint64_t>(issue.updated_ms, now < 0 ? 0 : now);
  issue.status = status;
  issue.result = std::move(result);
  // Clears the owner on every move, including the one into processing, so claim_issue has to set
  // it after this call.
  issue.claim_document_token.reset();
  return {};
}

// Text, anchor and input source are checked before the store is touched, in that order, and the
// first failure is the answer.
std::expected<Issue, std::string> create_issue(ReviewStore& store, std::string_view text,
                                               Anchor anchor, ViewContext view,
                                               std::uint64_t model_revision,
                                               std::string_view input_source, bool queue) {
  auto trimmed = normalize_comment_text(text);
  if (!trimmed) return std::unexpected(std::move(trimmed.error()));
  if (auto valid = validate_issue_anchor(anchor, view); !valid)
    return std::unexpected(std::move(valid.error()));
  if (input_source != "text" && input_source != "voice_stt")
    return std::unexpected(std::string("Unknown comment input source."));
  // Moves the text, anchor and view out of the captured variables, so this lambda is good for a
  // single run.
  return mutate(store, [&](Database& db) -> std::expected<Issue, std::string> {
    // The largest id is never given out, so the increment below cannot wrap.
    if (db.next_id == std::numeric_limits<std::uint64_t>::max())
      return std::unexpected(std::string("Review issue IDs exhausted."));
    const auto now = std::chrono::duration_cast<std::chrono::milliseconds>(
                         std::chrono::system_clock::now().time_since_epoch())
                         .count();
    Issue issue;
    // Ids only rise and new issues go to the end, which keeps the list sorted for the binary
    // searches. A deleted issue's id is not handed out again.
    issue.id = db.next_id++;
    issue.version = 1;
    issue.status = queue ? IssueStatus::Queued : IssueStatus::Draft;
    issue.text = std::move(*trimmed);
    issue.source = std::string(input_source);
    issue.anchor = std::move(anchor);
    issue.view = std::move(view);
    issue.source_id = store.source_id;
    issue.document_token = store.document_token;
    issue.model_revision = model_revision;
    issue.created_ms = issue.updated_ms = static_cast<std::uint64_t>(now < 0 ? 0 : now);
    // Stores a copy, since the same issue is also the answer.
    db.issues.push_back(issue);
    return issue;
  });
}

// Takes the pairs in order and stops at the first failure, with no partial list returned. Naming
// an issue twice at one version fails: the first pair moves it from 2 to 3, and the second still
// asks for 2. An empty span gives an empty list.
std::expected<std::vector<Issue>, std::string> queue_issues(
    ReviewStore& store, std::span<const std::pair<std::uint64_t, std::uint64_t>> id_versions) {
  return mutate(store, [&](Database& db) -> std::expected<std::vector<Issue>, std::string> {
    std::vector<Issue> queued;
    for (const auto& [id, version] : id_versions) {
      auto issue = issue_at_version(db, id, version);
      if (!issue) return std::unexpected(std::move(issue.error()));
      // claim_issue repeats this check, because another document may be open by then.
      if (auto fits = check_anchor_for_document(**issue, store.source_id, store.document_token);
          !fits)
        return std::unexpected(std::move(fits.error()));
      if ((*issue)->status != IssueStatus::Draft && (*issue)->status != IssueStatus::Rejected)
        return std::unexpected(std::string("Only draft or rejected issues can be queued."));
      // Passing no result drops the answer of an earlier rejection.
      if (auto moved = set_issue_status(**issue, IssueStatus::Queued, std::nullopt); !moved)
        return std::unexpected(std::move(moved.error()));
      queued.push_back(**issue);
    }
    return queued;
  });
}

// A queued or processing issue has to be cancelled first, and the delete must then name the
// version that cancelling produced.
std::expected<void, std::string> delete_issue(ReviewStore& store, std::uint64_t id,
                                              std::uint64_t version) {
  return mutate(store, [&](Database& db) -> std::expected<void, std::string> {
    auto issue = issue_at_version(db, id, version);
    if (!issue) return std::unexpected(std::move(issue.error()));
    if ((*issue)->status != IssueStatus::Draft && (*issue)->status != IssueStatus::Rejected)
      return std::unexpected(std::string("Only draft or rejected issues can be deleted."));
    // The distance from data() turns the pointer into an index. Erasing keeps the other issues in
    // order but leaves the pointer invalid.
    db.issues.erase(db.issues.begin() + (*issue - db.issues.data()));
    return {};
  });
}

// Takes over a new anchor without comparing the old one to the open document, so an issue refused
// by check_anchor_for_document can be used again this way. It ends as a draft and must be queued
// anew.
std::expected<Issue, std::string> reanchor_issue(ReviewStore& store, std::uint64_t id,
                                                 std::uint64_t version, Anchor anchor,
                                                 ViewContext view, std::uint64_t model_revision) {
  if (auto valid = validate_issue_anchor(anchor, view); !valid)
    return std::unexpected(std::move(valid.error()));
  return mutate(store, [&](Database& db) -> std::expected<Issue, std::string> {
    auto issue = issue_at_version(db, id, version);
    if (!issue) return std::unexpected(std::move(issue.error()));
    if ((*issue)->status != IssueStatus::Draft && (*issue)->status != IssueStatus::Rejected)
      return std::unexpected(std::string("Only draft or rejected issues can be anchored again."));
    // Comes before the assignments, so a failure here leaves the old anchor and view in place.
    if (auto moved = set_issue_status(**issue, IssueStatus::Draft, std::nullopt); !moved)
      return std::unexpected(std::move(moved.error()));
    (*issue)->anchor = std::move(anchor);
    (*issue)->view = std::move(view);
    (*issue)->source_id = store.source_id;
    (*issue)->document_token = store.document_token;
    (*issue)->model_revision = model_revision;
    return **issue;
  });
}

// The token is returned here and only its digest is stored, so a lost token cannot be read back
// from the database.
std::expected<std::pair<Issue, std::optional<std::string>>, std::string> claim_issue(
    ReviewStore& store, std::uint64_t id, std::uint64_t version, bool protect) {
  using Answer = std::expected<std::pair<Issue, std::optional<std::string>>, std::string>;
  return mutate(store, [&](Database& db) -> Answer {
    auto issue = issue_at_version(db, id, version);
    if (!issue) return std::unexpected(std::move(issue.error()));
    if (auto fits = check_anchor_for_document(**issue, store.source_id, store.document_token);
        !fits)
      return std::unexpected(std::move(fits.error()));
    if ((*issue)->status != IssueStatus::Queued)
      return std::unexpected(std::string("Only queued issues can be claimed."));
    std::optional<std::string> token;
    if (protect) {
      // Made before the status changes, so the issue is still queued if no random bytes can be
      // had.
      auto made = new_claim_token();
      if (!made) return std::unexpected(std::move(made.error()));
      token = std::move(*made);
    }
    if (auto moved = set_issue_status(**issue, IssueStatus::Processing, std::nullopt); !moved)
      return std::unexpected(std::move(moved.error()));
    (*issue)->claim_document_token = store.document_token;
    // Stores the version after the move: an issue queued at 3 is processing at 4, and 4 is what
    // complete_issue must be given. Assigning through the index replaces an older claim on the
    // same id.
    if (token) db.protected_claims[id] = ProtectedClaim{(*issue)->version, token_digest(*token)};
    // The token is moved out here, so its digest has to be taken before this line.
    return std::pair{**issue, std::move(token)};
  });
}

// Returns the issue to draft. A claim entry is not removed here, but the new status and version
// make it one that prune_review_claims drops, and a completion at the old version no longer
// matches.
std::expected<Issue, std::string> cancel_issue(ReviewStore& store, std::uint64_t id,
                                               std::uint64_t version) {
  return mutate(store, [&](Database& db) -> std::expected<Issue, std::string> {
    auto issue = issue_at_version(db, id, version);
    if (!issue) return std::unexpected(std::move(issue.error()));
    if ((*issue)->status != IssueStatus::Queued && (*issue)->status != IssueStatus::Processing)
      return std::unexpected(std::string("Only queued or processing issues can be cancelled."));
    if (auto moved = set_issue_status(**issue, IssueStatus::Draft, std::nullopt); !moved)
      return std::unexpected(std::move(moved.error()));
    return **issue;
  });
}

// An issue being processed, or already applied, keeps its text. Editing a queued one takes it out
// of the queue, so it has to be queued again.
std::expected<Issue, std::string> edit_issue(ReviewStore& store, std::uint64_t id,
                                             std::uint64_t version, std::string_view text) {
  auto trimmed = normalize_comment_text(text);
  if (!trimmed) return std::unexpected(std::move(trimmed.error()));
  return mutate(store, [&](Database& db) -> std::expected<Issue, std::string> {
    auto issue = issue_at_version(db, id, version);
    if (!issue) return std::unexpected(std::move(issue.error()));
    const IssueStatus status = (*issue)->status;
    if (status != IssueStatus::Draft && status != IssueStatus::Queued &&
        status != IssueStatus::Rejected)
      return std::unexpected(std::string("This issue cannot be edited in its current state."));
    // An edited comment is a new request: the agent's answer to the old one
    // no longer applies.
    if (auto moved = set_issue_status(**issue, IssueStatus::Draft, std::nullopt); !moved)
      return std::unexpected(std::move(moved.error()));
    (*issue)->text = *trimmed;
    return **issue;
  });
}

// Records the outcome of a claimed issue. The result text is required for a rejection as well as
// for an applied change.
std::expected<Issue, std::string> complete_issue(ReviewStore& store, std::uint64_t id,
                                                 std::uint64_t version,
                                                 const std::optional<std::string>& claim_token,
                                                 bool applied, std::string_view result) {
  auto trimmed = normalize_comment_text(result);
  if (!trimmed) return std::unexpected(std::move(trimmed.error()));
  return mutate(store, [&](Database& db) -> std::expected<Issue, std::string> {
    // Runs before the version lookup, so for a protected claim a wrong version is reported as a
    // token error: claimed at 4, a call with 3 fails here even with the right token. Without a
    // claim or a token, the lookup reports the version instead.
    if (auto token = check_claim_token(db, id, version, claim_token); !token)
      return std::unexpected(std::move(token.error()));
    auto issue = issue_at_version(db, id, version);
    if (!issue) return std::unexpected(std::move(issue.error()));
    if ((*issue)->status != IssueStatus::Processing)
      return std::unexpected(std::string("Claim this issue before recording its result."));
    // An unset owner is unequal to any token, so it is refused as well.
    if ((*issue)->claim_document_token != store.document_token) {
      return std::unexpected(std::string(
          "This open document does not own the processing claim. Cancel and requeue the issue to "
          "claim it here."));
    }
    // A rejection skips this check, so an issue can still be turned down after the model source
    // has changed.
    if (applied) {
      if (auto fits = check_anchor_for_document(**issue, store.source_id, store.document_token);
          !fits)
        return std::unexpected(std::move(fits.error()));
    }
    // Applied is final as far as the operations here go: none of them accepts an issue in that
    // status. A rejected one can be edited, queued, anchored again or deleted.
    if (auto moved = set_issue_status(
            **issue, applied ? IssueStatus::Applied : IssueStatus::Rejected, *trimmed);
        !moved)
      return std::unexpected(std::move(moved.error()));
    return **issue;
  });
}

// Only reads the store. The issues keep the database's order, ascending by id, and with none
// queued the batch carries an empty array.
json::JsonValue export_issue_batch(const ReviewStore& store) {
  json::JsonArray queued;
  for (const Issue& issue : store.database.issues)
    if (issue.status == IssueStatus::Queued) queued.push_back(issue.to_json_value());
  json::JsonObject batch;
  // The batch's own version, fixed at 1 even while protected claims put the database's at 2.
  batch.insert("schema_version", json::JsonValue(1));
  batch.insert("model_id", json::JsonValue(store.model_id()));
  batch.insert("source_id", json::JsonValue(store.source_id));
  batch.insert("coordinate_units", json::JsonValue("m"));
  batch.insert(
      "instructions",
      json::JsonValue(
          "Confirm model_id and document_token with dorvek_list_issues. Inspect each target and "
          "its coordinates in internal project metres. Simulate proposed edits with "
          "dorvek_preview_issue. To process the current queued version use dorvek_claim_issue "
          "with protect_claim=true, keep the returned claim_token private, and pass it to "
          "dorvek_complete_issue with the processing version and current model revision. Save "
          "separately after review. A linked target refers to another model. If the issue was "
          "edited or cancelled, read its latest version before doing more work."));
  batch.insert("issues", json::JsonValue(std::move(queued)));
  return json::JsonValue(std::move(batch));
}

}  // namespace dorvek
