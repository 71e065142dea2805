#pragma once

// Applies a review issue's edit batch to a model (the edit worker's staged
// copy, never the window's model): one edit after another through the
// model's own edit services, each answered by one JSON object, the whole
// batch folded into one undo step. The first refusal ends the batch.

#include <atomic>
#include <expected>
#include <span>
#include <string>
#include <vector>

#include "src/app/mcp_live/issues/review_edit.hpp"
#include "src/json/value.hpp"
#include "src/model/model.hpp"

namespace dorvek {

// One edit; its result object or the refusal (the services' own texts pass
// through). A missing target element is refused before anything else.
std::expected<json::JsonValue, std::string> apply_issue_edit(const ReviewEdit& edit, Model& model);

// Every edit in order, then one undo step for all of them; "Edit <n>: <why>"
// at the first refusal (earlier edits stay on the model passed in). A set
// `cancel` stops the batch before the next edit.
std::expected<std::vector<json::JsonValue>, std::string> apply_issue_edit_batch(
    Model& model, std::span<const ReviewEdit> edits, const std::atomic<bool>* cancel = nullptr);

// What a batch stopped by its cancel flag answers (nobody waits for it: the
// requester went away with the server).
inline constexpr std::string_view kIssueEditCancelled = "The edit check was cancelled.";

}  // namespace dorvek
