#pragma once

// The plan tools' pick of one element's line near the pointer.

#include <array>
#include <cstddef>
#include <cstdint>
#include <span>

#include "src/plan_view/plan_segment.hpp"

namespace dorvek {

// From `next` on, the first segment of `owner` whose distance from `point`
// (to the segment, not its infinite line; to the start of a zero-length one)
// is at most 2.5 × `tolerance`; `next` moves past it, so a second call goes on
// after it. Null, with `next` at the end, when none is within reach.
const PlanSegment* find_segment_near_point(std::span<const PlanSegment> segments, std::size_t& next,
                                           std::int64_t owner, std::array<double, 2> point,
                                           double tolerance);

}  // namespace dorvek
