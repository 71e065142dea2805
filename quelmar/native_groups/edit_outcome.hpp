#pragma once

// What a group writer makes of a commit's report: its bytes when every edit
// was applied, else one refusal naming each edit that was not.

#include <cstdint>
#include <vector>

#include "quelmar/base/error.hpp"
#include "quelmar/writeback/commit_request.hpp"

namespace quelmar {

// The report's bytes, or a refusal (MalformedData) listing "{label}:
// {reason}" of every refused edit, joined with "; ".
RvtResult<std::vector<std::uint8_t>> edit_outcome_bytes(CommitReport report);
// The same, with the bytes moved out of the report, which keeps the rest
// (what its read-back proved) for the writer's own check.
RvtResult<std::vector<std::uint8_t>> take_outcome_bytes(CommitReport& report);

}  // namespace quelmar
