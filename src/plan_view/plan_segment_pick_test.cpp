#include "src/plan_view/plan_segment_pick.hpp"

#include <cmath>
#include <optional>
#include <vector>

#include <gtest/gtest.h>

namespace dorvek {
namespace {

TEST(PlanSegmentPick, TakesTheFirstOwnSegmentWithinReachAndGoesOnAfterIt) {
  const double nan = std::nan("");
  // Owner 7: a 10 mm line along x, a zero-length one at (20, 0), another
  // along x overlapping the first. Owner 8 lies right under the pointer.
  const std::vector<PlanSegment> segments = {
      {{0, 0}, {10, 0}, 7}, {{20, 0}, {20, 0}, 7}, {{0, 1}, {10, 1}, 7}, {{0, 0}, {10, 0}, 8}};
  const struct {
    std::array<double, 2> point;
    double tolerance;
    std::size_t from;
    std::vector<std::size_t> picks;
  } cases[] = {
      // Exactly 2.5 × tolerance off the line is within reach; a hair more is not.
      {{5, 2.5}, 1, 0, {0, 2}},
      {{5, 3.5000001}, 1, 0, {}},
      {{5, 3.5}, 1, 0, {2}},
      // Beyond an end the distance is to the end point, not to the line.
      {{12.4, 0}, 1, 0, {0}},
      {{12.6, 0}, 1, 0, {}},
      {{12, 1.9}, 1, 0, {2}},
      // A zero-length segment is measured to its start.
      {{22.5, 0}, 1, 0, {1}},
      // Both lines within reach: the first in list order, then the next call the other.
      {{5, 0.5}, 1, 0, {0, 2}},
      // Searching from past the first.
      {{5, 0.5}, 1, 1, {2}},
      {{5, 0.5}, 1, 9, {}},
      // No number picks nothing.
      {{nan, 0}, 1, 0, {}},
      {{5, 0}, nan, 0, {}},
  };
  for (const auto& c : cases) {
    std::size_t next = c.from;
    std::vector<std::size_t> picks;
    while (const PlanSegment* s =
               find_segment_near_point(segments, next, 7, c.point, c.tolerance)) {
      EXPECT_EQ(s->element, 7);
      picks.push_back(static_cast<std::size_t>(s - segments.data()));
      ASSERT_EQ(next, picks.back() + 1);
    }
    EXPECT_EQ(picks, c.picks) << c.point[0] << ", " << c.point[1] << " from " << c.from;
    EXPECT_EQ(next, std::max(c.from, segments.size()));
  }
  std::size_t next = 0;
  EXPECT_EQ(find_segment_near_point({}, next, 7, {0, 0}, 1), nullptr);
}

}  // namespace
}  // namespace dorvek
