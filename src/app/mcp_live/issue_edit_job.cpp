/*
 * Runs a batch of model edits for a review issue off the frame, either as a preview or as the
 * issue's completion. start_issue_edit_check validates the call, takes a fingerprint of the editor
 * state and starts a worker. When the worker ends, collect_issue_edit empties the single pending
 * slot in McpLiveState, and take_up_outcome repeats the checks before it answers or adopts the
 * staged model.
 */
#include <atomic>
#include <memory>
#include <optional>
#include <string>
#include <utility>

#include "src/app/jobs/start_job.hpp"
#include "src/app/mcp_live/issue_tools.hpp"
#include "src/app/mcp_live/live_args.hpp"
#include "src/app/mcp_live/live_state.hpp"
#include "src/model/model_record_codecs.hpp"
#include "src/review_issues/issue_lifecycle.hpp"

namespace dorvek {

using json::JsonArray;
using json::JsonObject;
using json::JsonValue;

namespace {

// Counted from enqueued_at, so waiting in the queue, the worker's run and the wait for a frame
// share one limit. The worker gets it as a deadline, and take_up_outcome tests it again.
constexpr std::chrono::seconds kEditCheckLimit{120};

JsonValue member_or_null(const JsonValue& arguments, std::string_view key) {
  const JsonValue* value = arguments.find(key);
  return value ? *value : JsonValue(nullptr);
}

JsonArray to_array(std::vector<JsonValue> results) {
  JsonArray out;
  for (JsonValue& result : results) out.push_back(std::move(result));
  return out;
}

// Applying and writing happen on the worker; what is left for the frame is
// to see that the window did not change meanwhile, record the completion
// and adopt the staged model.
mcp::ToolReply take_up_outcome(App& app, PendingIssueEdit& pending, IssueEditMessage message) {
  if (!message) return std::unexpected(std::move(message.error()));
  // The cast drops the fraction: 119.9 s counts as 119 and passes, 120.0 s is refused.
  const auto waited = std::chrono::duration_cast<std::chrono::seconds>(
      std::chrono::steady_clock::now() - pending.enqueued_at);
  if (waited >= kEditCheckLimit)
    return std::unexpected(
        std::string("The edit check timed out. The issue is still available for review."));
  // The same test as at the start, since the document, its revision, the issue or its claim may
  // have changed while the worker ran. The staged model comes from the older state and would
  // overwrite a newer one.
  auto revision = check_issue_edit_target(app, pending.arguments, pending.preview);
  if (!revision) return std::unexpected(std::move(revision.error()));
  auto fingerprint = fingerprint_editor_state(*app.model);
  if (!fingerprint) return std::unexpected(std::move(fingerprint.error()));
  // The revision matched just above, so a difference here is a change of editor state that the
  // revision does not show.
  if (*fingerprint != pending.fingerprint) {
    return std::unexpected(std::string(
        "Editor settings or save state changed during preflight. Inspect the target and retry."));
  }
  const JsonValue& arguments = pending.arguments;
  JsonObject out;
  out.insert("model_id", member_or_null(arguments, "model_id"));
  out.insert("document_token", member_or_null(arguments, "document_token"));
  // A preview ends here: the issue is not completed and the staged model is not adopted.
  if (pending.preview) {
    out.insert("id", member_or_null(arguments, "id"));
    out.insert("version", member_or_null(arguments, "version"));
    out.insert("model_revision", JsonValue(*revision));
    out.insert("preview", JsonValue(true));
    out.insert("edits", JsonValue(to_array(std::move(message->results))));
    return JsonValue(std::move(out));
  }
  if (!message->staged)
    return std::unexpected(std::string("The edit worker did not return its staged model."));
  auto id = mcp::require_u64_arg(arguments, "id");
  if (!id) return std::unexpected(std::move(id.error()));
  auto version = mcp::require_u64_arg(arguments, "version");
  if (!version) return std::unexpected(std::move(version.error()));
  std::optional<std::string> claim;
  if (const JsonValue* given = arguments.find("claim_token"); given && given->as_string())
    claim = *given->as_string();
  auto result = mcp::require_text_arg(arguments, "result");
  if (!result) return std::unexpected(std::move(result.error()));
  auto store = review_store_mut(app);
  if (!store) return std::unexpected(std::move(store.error()));
  // `true` holds because an empty batch was refused at the start and read_issue_completion refuses
  // edits with "rejected". The completion is recorded before the model is replaced, so a refusal
  // here leaves the open model as it was.
  auto completed = complete_issue(**store, *id, *version, claim, true, *result);
  if (!completed) return std::unexpected(std::move(completed.error()));
  // The staged copy becomes the open model, with the batch as one undo
  // step; the document (its token and review store) stays the same.
  *app.model = std::move(*message->staged);
  model_changed_by_agent(app);
  out.insert("model_revision", JsonValue(app.model->revision));
  out.insert("edits", JsonValue(to_array(std::move(message->results))));
  out.insert("issue", completed->to_json_value());
  return JsonValue(std::move(out));
}

// The check's message, answered (and a completed batch adopted) in the
// frame after the worker ended; the views follow what the batch changed.
void collect_issue_edit(App& app, IssueEditMessage message) {
  // An abandoned check has left no pending entry, so its late message is dropped here.
  if (!app.mcp_live || !app.mcp_live->issue_edit) return;
  McpLiveState& state = *app.mcp_live;
  PendingIssueEdit pending = std::move(*state.issue_edit);
  // Moving out of an optional leaves it engaged; this reset is what lets the next check start.
  state.issue_edit.reset();
  const Model* before = app.model.get();
  const std::uint64_t revision = app.model ? app.model->revision : 0;
  pending.reply.send(take_up_outcome(app, pending, std::move(message)));
  if (app.model && app.model.get() == before && app.model->revision != revision)
    model_changed_by_agent(app);
}

}  // namespace

// An empty result means the check is running and collect_issue_edit will send the reply. A value
// is an immediate refusal, with request.reply not yet taken.
std::optional<mcp::ToolReply> start_issue_edit_check(App& app, mcp::CallToolRequest& request,
                                                     bool preview) {
  McpLiveState& state = live_state(app);
  if (state.issue_edit) {
    return std::unexpected(std::string(
        "An edit batch is being checked. Retry with the current document revision when it "
        "finishes."));
  }
  auto revision = check_issue_edit_target(app, request.arguments, preview);
  if (!revision) return std::unexpected(std::move(revision.error()));
  std::vector<ReviewEdit> edits;
  // A preview needs just the edits. A completion must also have a valid status and result, so a
  // malformed one fails before a worker is started.
  if (preview) {
    auto read = read_issue_edits(request.arguments);
    if (!read) return std::unexpected(std::move(read.error()));
    edits = std::move(*read);
  } else {
    auto completion = read_issue_completion(request.arguments, *revision);
    if (!completion) return std::unexpected(std::move(completion.error()));
    edits = std::move(completion->edits);
  }
  if (edits.empty())
    return std::unexpected(std::string("Supply a nonempty edit batch for preview."));
  // Taken in the same call that hands the model to the job, so it describes the state the edits
  // are checked against.
  auto fingerprint = fingerprint_editor_state(*app.model);
  if (!fingerprint) return std::unexpected(std::move(fingerprint.error()));

  auto [sender, receiver] = mcp::make_reply_channel<IssueEditMessage>();
  // Shared by the job and the pending entry, so the flag lives until both have let go of it.
  auto cancel = std::make_shared<std::atomic<bool>>(false);
  // The job's own end wakes the window, once its message is in place.
  IssueEditJob job{std::move(sender),
                   std::move(edits),
                   *app.model,
                   {},
                   preview,
                   cancel,
                   state.issue_edit_writer,
                   request.enqueued_at + kEditCheckLimit};
  JobHandle handle = start_job(
      app.jobs, JobOptions("review edits", app.context.request_frame).thread_named("dorvek-review"),
      [job = std::move(job), receiver = std::move(receiver)](JobControl&) mutable {
        run_issue_edit_job(std::move(job));
        bool closed = false;
        // The job has returned by now, so its message is either in the channel or will not come;
        // the fallback error still gives the call an answer.
        std::optional<IssueEditMessage> message = receiver.try_receive(closed);
        if (!message)
          message =
              std::unexpected(std::string("The edit worker stopped before publishing changes."));
        return std::move(*message);
      },
      [&app](IssueEditMessage message) { collect_issue_edit(app, std::move(message)); });
  // Tested before request.reply is moved and the slot is filled, so a failed start leaves nothing
  // pending.
  if (!handle.start_error().empty()) return std::unexpected(handle.start_error());
  state.issue_edit = PendingIssueEdit{std::move(request.reply),
                                      std::move(handle),
                                      request.enqueued_at,
                                      request.arguments,
                                      *fingerprint,
                                      preview,
                                      CancelOnDrop(std::move(cancel)),
                                      request.request_id};
  return std::nullopt;
}

// Dropping the entry also drops its CancelOnDrop and the reply that was not sent. Does nothing
// when no check is pending.
void abandon_issue_edit(App& app) {
  if (!app.mcp_live || !app.mcp_live->issue_edit) return;
  app.mcp_live->issue_edit->job.cancel();
  app.mcp_live->issue_edit.reset();
}

}  // namespace dorvek
