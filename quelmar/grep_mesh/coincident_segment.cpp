/*
 * Searches the segments in list order, testing both ways round, so the lowest matching index wins.
 */
#include "quelmar/grep_mesh/coincident_segment.hpp"

#include <cmath>

namespace quelmar {

namespace {

// Straight-line distance, not a limit per axis; the limit itself still counts, and a NaN makes the
// comparison false.
bool near(double x, double y, std::array<double, 2> p) {
  return std::hypot(x - p[0], y - p[1]) <= kCoincidentSegmentTolerance;
}

}  // namespace

std::optional<std::size_t> find_coincident_segment(std::span<const PlanSegment> segments,
                                                   std::array<double, 2> start,
                                                   std::array<double, 2> end) {
  for (std::size_t i = 0; i < segments.size(); ++i) {
    const PlanSegment& s = segments[i];
    if ((near(s[0], s[1], start) && near(s[2], s[3], end)) ||
        (near(s[0], s[1], end) && near(s[2], s[3], start)))
      return i;
  }
  return std::nullopt;
}

}  // namespace quelmar
