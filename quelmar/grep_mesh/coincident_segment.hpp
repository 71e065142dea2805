#pragma once

// The lookup that compares two plan outlines segment by segment: the first
// listed segment that coincides with a query segment, drawn either way,
// within 1e-6 ft at both ends. A NaN coordinate never coincides.

#include <array>
#include <cstddef>
#include <optional>
#include <span>

#include "quelmar/grep_mesh/plan_segment.hpp"

namespace quelmar {

inline constexpr double kCoincidentSegmentTolerance = 1e-6;

// The index of the first coincident segment; none when there is none.
std::optional<std::size_t> find_coincident_segment(std::span<const PlanSegment> segments,
                                                   std::array<double, 2> start,
                                                   std::array<double, 2> end);

}  // namespace quelmar
