// Closed and open loops of plan curves.

#include "quelmar/grep_mesh/curve_chain.hpp"

#include <cmath>
#include <limits>
#include <vector>

#include <gtest/gtest.h>

namespace quelmar {
namespace {

TEST(CurveChain, GapsBetweenEndsAndNextStarts) {
  // Makes the first joint's distance NaN in the last case; its other joint measures 0, so the NaN
  // alone gives the gap.
  const double nan = std::numeric_limits<double>::quiet_NaN();
  struct Case {
    const char* behaviour;
    std::vector<PlanCurveEnds> curves;
    bool gap;
  };
  // The square's second curve starts 1e-7 off (1, 0), inside the 1e-6 limit, then 1e-5, outside
  // it. The three-curve chain ends at (0, 1), 1 from its start.
  const Case cases[] = {
      {"no curves", {}, false},
      {"a closed circle: its end is its start", {{1, 0, 1, 0}}, false},
      {"a single straight line", {{0, 0, 1, 0}}, true},
      {"a square whose corners meet within 1e-7",
       {{0, 0, 1, 0}, {1, 1e-7, 1, 1}, {1, 1, 0, 1}, {0, 1, 0, 0}},
       false},
      {"one corner 1e-5 apart", {{0, 0, 1, 0}, {1, 1e-5, 1, 1}, {1, 1, 0, 1}, {0, 1, 0, 0}}, true},
      {"the last curve must meet the first", {{0, 0, 1, 0}, {1, 0, 1, 1}, {1, 1, 0, 1}}, true},
      {"a distance that is not a number", {{0, 0, nan, 0}, {1, 0, 0, 0}}, true},
  };
  // EXPECT_EQ goes on after a failure, so each failing case is named.
  for (const Case& c : cases) EXPECT_EQ(curve_chain_has_gap(c.curves), c.gap) << c.behaviour;
}

}  // namespace
}  // namespace quelmar
