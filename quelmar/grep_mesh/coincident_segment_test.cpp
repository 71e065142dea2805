/*
 * Checks the segment lookup against one fixed list, covering direction, list order, the tolerance
 * limit, NaN and an empty list.
 */
#include "quelmar/grep_mesh/coincident_segment.hpp"

#include <cmath>
#include <vector>

#include <gtest/gtest.h>

namespace quelmar {
namespace {

TEST(CoincidentSegment, FindsTheFirstSegmentDrawnEitherWayWithinTolerance) {
  const double nan = std::nan("");
  // Segments 1 and 3 are one line drawn both ways: the query from (2, 2) to (5, 5) matches 1
  // reversed before it could reach 3.
  const std::vector<PlanSegment> segments{
      {0, 0, 1, 0}, {5, 5, 2, 2}, {1e-6, 10, 1e-6, 11}, {2, 2, 5, 5}, {nan, 0, 1, 1}};
  struct Case {
    const char* what;
    std::array<double, 2> start, end;
    std::optional<std::size_t> index;
  } cases[] = {
      {"same direction", {0, 0}, {1, 0}, 0},
      {"opposite direction, lower of two", {2, 2}, {5, 5}, 1},
      {"exactly the tolerance at both ends", {0, 10}, {0, 11}, 2},
      {"just beyond", {0, 2e-6}, {1, 0}, std::nullopt},
      {"NaN never coincides", {nan, 0}, {1, 1}, std::nullopt},
  };
  for (const Case& c : cases)
    EXPECT_EQ(find_coincident_segment(segments, c.start, c.end), c.index) << c.what;
  EXPECT_EQ(find_coincident_segment({}, {0, 0}, {1, 0}), std::nullopt);
}

}  // namespace
}  // namespace quelmar
