#pragma once

// Moving a door along its wall by replaying, record for record, the move
// another revision of the same project shows: the source revision has the
// door where the target has it, the donor revision has it moved. The one
// partition in which source and donor differ must differ by that move
// alone (the door's three records and the wall's graphics), proven a
// translation along the straight host wall; the target's partition must be
// the source's. Revit 2023 CRCFile projects only; nothing is written on a
// refusal.

#include <cstdint>
#include <span>
#include <vector>

#include "quelmar/base/error.hpp"
#include "quelmar/writeback/commit_request.hpp"

namespace quelmar {

// The target is consumed. Refusals (MalformedData), in order: "expected
// distinct positive door and wall ids", the transfer gate, "native project
// schemas differ", "native project element tables differ", "wall or door is
// absent from the native project", "native source and donor streams
// differ", the placement comparison's texts, "other native stream changed:
// {path}", "expected the door placement and wall graphics change in one
// native partition", the hosted-door check's, "native placement records are
// incomplete", the translation check's, "target branch has different
// native geometry data: {why}", "target geometry reader still holds the
// original bytes", "native transfer refused: {set-aside edits}".
RvtResult<CommitReport> transfer_door_position(std::vector<std::uint8_t> target,
                                               std::span<const std::uint8_t> source,
                                               std::span<const std::uint8_t> donor,
                                               std::int64_t wall, std::int64_t door);

}  // namespace quelmar
