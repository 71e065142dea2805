// Nesting of glyph contours: an "O" with an island in its hole.

#include "src/model/glyph_contours.hpp"

#include <gtest/gtest.h>

namespace dorvek {
namespace {

GlyphContour square(float lo, float hi) { return {{lo, lo}, {hi, lo}, {hi, hi}, {lo, hi}}; }

TEST(GlyphContours, EachContourGetsTheSmallestLargerContourAroundIt) {
  const std::vector<GlyphContour> all = {square(0, 10), square(2, 8), square(4, 6), square(20, 22),
                                         square(20.5f, 21.5f)};
  const std::vector<float> areas = {100, -36, 4, 4, 4};
  std::vector<std::optional<std::size_t>> parents;
  contour_parents(all, all, areas, 0, parents);
  ASSERT_EQ(parents.size(), 5u);
  EXPECT_FALSE(parents[0]);          // the outer contour
  EXPECT_EQ(parents[1], 0u);         // the hole
  EXPECT_EQ(parents[2], 1u);         // the island in the hole, not the outer contour
  EXPECT_FALSE(parents[3]);          // another letter
  EXPECT_FALSE(parents[4]);          // equal areas never nest
  // Classifying a tail of the list uses its own area entries.
  std::vector<std::optional<std::size_t>> tail;
  contour_parents(std::span(all).subspan(2, 1), all, areas, 2, tail);
  EXPECT_EQ(tail, (std::vector<std::optional<std::size_t>>{1u}));
}

}  // namespace
}  // namespace dorvek
