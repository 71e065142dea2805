/*
 * Runs one job to its single reply: apply the batch, look at the cancel flag, let the writer check
 * the result, then send and ask for a redraw. A stage that fails returns its text at once, so the
 * writer sees only fully applied batches. The job is held by value, so a staged model not moved
 * into the outcome ends with it.
 */
#include "src/app/mcp_live/issues/issue_edit_worker.hpp"

#include <fmt/format.h>

#include "src/app/mcp_live/issues/issue_edit_apply.hpp"

namespace dorvek {

namespace {

bool cancelled(const IssueEditJob& job) { return job.cancel && job.cancel->load(); }

IssueEditMessage check_batch(IssueEditJob& job) {
  auto results = apply_issue_edit_batch(job.staged, job.edits, job.cancel.get(), job.deadline);
  if (!results) return std::unexpected(std::move(results.error()));
  // Catches a flag set during the last edit, after the batch's own final look.
  if (cancelled(job)) return std::unexpected(std::string(kIssueEditCancelled));
  auto written = job.writer ? job.writer(job.staged) : save_native(job.staged);
  if (!written) return std::unexpected(std::move(written.error()));
  // A check only: the bytes go at once and never replace the staged
  // model's document.
  UnwritableEdits refusals;
  {
    NativeSave check = std::move(*written);
    refusals = std::move(check.unwritable);
  }
  if (!refusals.empty()) {
    std::string joined;
    for (const UnwritableEdit& refusal : refusals) {
      if (!joined.empty()) joined += ", ";
      joined += fmt::format("{}: {}", refusal.label, refusal.reason);
    }
    return std::unexpected("The native RVT writer refused the staged model: " + joined);
  }
  IssueEditOutcome outcome;
  outcome.results = std::move(*results);
  // Moved only now, since the writer had to read it first.
  if (!job.preview) outcome.staged = std::move(job.staged);
  return outcome;
}

}  // namespace

void run_issue_edit_job(IssueEditJob job) {
  IssueEditMessage message = check_batch(job);
  job.outcome.send(std::move(message));
  // Asked after the send, so the new frame can find the message.
  if (job.redraw) job.redraw();
}

}  // namespace dorvek
