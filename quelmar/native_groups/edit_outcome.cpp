/*
 * Turns a commit report into its bytes or a single refusal; the by-value function hands its own
 * report to the by-reference one, which does the work.
 */
#include "quelmar/native_groups/edit_outcome.hpp"

#include <string>

namespace quelmar {

RvtResult<std::vector<std::uint8_t>> edit_outcome_bytes(CommitReport report) {
  return take_outcome_bytes(report);
}

RvtResult<std::vector<std::uint8_t>> take_outcome_bytes(CommitReport& report) {
  // Leaves the caller's report.bytes moved from.
  if (report.rejected.empty()) return std::move(report.bytes);
  std::string text;
  for (const auto& [label, reason] : report.rejected)
    text += (text.empty() ? "" : "; ") + label + ": " + reason;
  return fail(RvtError::malformed(std::move(text)));
}

}  // namespace quelmar
