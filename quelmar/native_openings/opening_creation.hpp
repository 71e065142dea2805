#pragma once

// Creating a door or window in the open project from a witness pair: the
// pair is planned as a compacted save when Revit replaced the latest
// partition, else as an appended save; the target is proved to be in the
// before revision's model state, and the plan's streams are written into
// it. Revit 2023 CRCFile projects only; every proof runs before anything is
// written, and a refusal returns no bytes.

#include <cstdint>
#include <span>
#include <vector>

#include "quelmar/base/error.hpp"
#include "quelmar/native_openings/opening_plan_commit.hpp"

namespace quelmar {

// The project bytes are consumed. Refusals and errors are those of the two
// planners, of the target check and of the commit, unchanged; the
// compacted-save planner's refusals are final.
RvtResult<NativeOpeningCreation> create_opening_from_revision(std::vector<std::uint8_t> project,
                                                              std::span<const std::uint8_t> before,
                                                              std::span<const std::uint8_t> after,
                                                              bool is_window, std::int64_t wall,
                                                              std::int64_t opening);

}  // namespace quelmar
