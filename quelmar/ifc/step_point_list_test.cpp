/*
 * Pins the exact text of point_list_texts for a negative whole number, a value that rounds to zero
 * and large magnitudes, and checks that no points give no texts.
 */
#include "quelmar/ifc/step_point_list.hpp"

#include <gtest/gtest.h>

namespace quelmar {
namespace {

TEST(StepPointList, WritesEachPointWithTwelveDecimalsAndNoBlank) {
  const std::vector<Point2> points{{1.5, -2}, {0, 1e-13}, {12345.678901234567, 1e9}};
  const std::vector<std::string> expected{
      "(1.500000000000,-2.000000000000)",
      "(0.000000000000,0.000000000000)",  // below the last decimal: no exponent
      "(12345.678901234567,1000000000.000000000000)",
  };
  EXPECT_EQ(point_list_texts(points), expected);
  EXPECT_TRUE(point_list_texts({}).empty());
}

}  // namespace
}  // namespace quelmar
