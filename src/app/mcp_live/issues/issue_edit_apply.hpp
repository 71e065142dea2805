#pragma once

// Applies a review issue's edit batch to a model (the edit worker's staged
// copy, never the window's model): one edit after another through the
// model's own edit services, each answered by one JSON object, the whole
// batch folded into one undo step. The first refusal ends the batch.

#include <atomic>
#include <chrono>
#include <expected>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "src/app/mcp_live/issues/review_edit.hpp"
#include "src/app/mcp_live/k7v/k7v_client.hpp"
#include "src/json/value.hpp"
#include "src/model/model.hpp"

namespace dorvek {

// One edit; its result object or the refusal (the services' own texts pass
// through). A missing target element is refused before anything else.
// `bridge` bounds the Revit bridge calls of a native opening cut.
std::expected<json::JsonValue, std::string> apply_issue_edit(const ReviewEdit& edit, Model& model,
                                                             const K7vCallControl& bridge = {});

// Every edit in order, then one undo step for all of them; "Edit <n>: <why>"
// at the first refusal (earlier edits stay on the model passed in). A set
// `cancel` stops the batch before the next edit; it and `deadline` also end
// a native opening cut between the slices of its bridge calls.
std::expected<std::vector<json::JsonValue>, std::string> apply_issue_edit_batch(
    Model& model, std::span<const ReviewEdit> edits, const std::atomic<bool>* cancel = nullptr,
    std::optional<std::chrono::steady_clock::time_point> deadline = std::nullopt);

// What a batch stopped by its cancel flag answers (nobody waits for it: the
// requester went away with the server).
inline constexpr std::string_view kIssueEditCancelled = "The edit check was cancelled.";

}  // namespace dorvek
