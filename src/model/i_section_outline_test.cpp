/*
 * Checks the outline's corners, flange and web against hand-worked sizes, and that its points run
 * counter-clockwise.
 */
#include "src/model/i_section_outline.hpp"

#include <gtest/gtest.h>

namespace dorvek {
namespace {

TEST(ISectionOutline, FlangeAndWebFollowTheSize) {
  struct Case {
    double width, height, c0, c1, tf, tw;
  };
  // For 80 × 120 the percentages decide: 0.13 · 120 = 15.6 and 0.11 · 80 = 8.8. For 10 × 10 the
  // half sizes rise to 15 and 20, and the caps 0.42 · 20 = 8.4 and 0.42 · 15 = 6.3 apply.
  const Case cases[] = {
      {80, 120, 40, 60, 15.6, 8.8},
      {300, 600, 150, 300, 78, 33},
      {100, 150, 50, 75, 19.5, 11},
      {10, 10, 15, 20, 8.4, 6.3},  // widened; the bounds of the half sizes win
  };
  for (const Case& c : cases) {
    const auto p = i_section_outline(c.width, c.height);
    EXPECT_DOUBLE_EQ(p[0][0], -c.c0) << c.width;
    EXPECT_DOUBLE_EQ(p[0][1], -c.c1) << c.width;
    EXPECT_NEAR(p[2][1], -c.c1 + c.tf, 1e-12) << c.width;
    EXPECT_NEAR(p[3][0], c.tw, 1e-12) << c.width;
    EXPECT_NEAR(p[9][0], -c.tw, 1e-12) << c.width;
    EXPECT_DOUBLE_EQ(p[6][0], c.c0);
    EXPECT_DOUBLE_EQ(p[6][1], c.c1);
    // Counter-clockwise: the signed area is positive.
    double area = 0;
    // The shoelace sum is twice the area; only its sign matters here.
    for (std::size_t i = 0; i < p.size(); ++i) {
      const auto& a = p[i];
      const auto& b = p[(i + 1) % p.size()];
      area += a[0] * b[1] - b[0] * a[1];
    }
    EXPECT_GT(area, 0);
  }
}

}  // namespace
}  // namespace dorvek
