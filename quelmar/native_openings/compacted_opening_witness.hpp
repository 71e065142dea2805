#pragma once

// The plan of a compacted save: Revit replaced the before revision's newest
// partition by the next-numbered one holding the whole model, gave the new
// opening and its symbol the next two ids, and rewrote only the history,
// the element table and the other directory streams. Besides the opening,
// its symbol and its host, the records Revit touches when it inserts a door
// or window are accepted only in their known forms: the walls joined at
// the host's corners, the door or window type activated on first use, and
// one cleared flag bit of other elements' headers.

#include <cstdint>
#include <optional>
#include <span>

#include "quelmar/base/error.hpp"
#include "quelmar/native_openings/opening_replay_plan.hpp"

namespace quelmar {

// The plan; none when the pair is not a compacted save (the stream sets do
// not differ by one numbered partition each way, the added one numbered
// the removed one's + 1, the removed one the before revision's newest).
// Refusals (MalformedData), once recognised: the creation gate, "invalid
// native opening id", "compacted opening requires two consecutive new
// native ids", "compacted opening changes unrelated native element ids",
// "compacted opening changes unrelated native element slots", "unrelated
// native stream changed: {path}", "compacted opening has mismatched history
// or class schema", "duplicate native model record {key}", the record
// validation's, the join and activation checks', "expected a previously
// loaded master opening type", "compacted record {key} is missing",
// "unrelated native model record changed: {key}", "compacted opening adds
// unrelated native model records". Only reads.
RvtResult<std::optional<OpeningReplayPlan>> plan_compacted_opening_witness(
    std::span<const std::uint8_t> before, std::span<const std::uint8_t> after, bool is_window,
    std::int64_t wall, std::int64_t opening);

}  // namespace quelmar
