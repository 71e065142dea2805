/*
 * Checks the chord count for ordinary and degenerate sweeps, then the number and order of the
 * points a sequence yields. The sequence tests drain it through all_points and index the result,
 * so their indexes depend on segment points coming first.
 */
#include "src/export/formats/drawing_points.hpp"

#include <cmath>
#include <limits>
#include <numbers>

#include <gtest/gtest.h>

namespace dorvek {
namespace {

std::vector<DrawingPoint> all_points(const DrawingItemGeometry& item) {
  DrawingPointSequence sequence(item);
  std::vector<DrawingPoint> points;
  while (const auto point = sequence.next()) points.push_back(*point);
  return points;
}

double degrees(double d) { return d * std::numbers::pi / 180.0; }

TEST(DrawingArcSteps, FiveDegreeChords) {
  // 90 / 5 is exactly 18, so a conversion error landing just above it would show up here as 19.
  EXPECT_EQ(drawing_arc_steps(degrees(90)), 18u);
  // 7 / 5 = 1.4, rounded up to 2.
  EXPECT_EQ(drawing_arc_steps(degrees(7)), 2u);
  EXPECT_EQ(drawing_arc_steps(0), 1u);
  EXPECT_EQ(drawing_arc_steps(-1), 1u);
  EXPECT_EQ(drawing_arc_steps(std::numeric_limits<double>::quiet_NaN()), 1u);
  EXPECT_EQ(drawing_arc_steps(std::numeric_limits<double>::infinity()), 4294967295u);
}

TEST(DrawingPointSequence, SegmentsThenChordsThenPosition) {
  DrawingItemGeometry item;
  item.segments = {{{0, 0}, {1, 0}}, {{1, 0}, {1, 1}}};
  item.arc = DrawingArc{{0, 0}, 1, 0, degrees(90)};
  item.position = {5, 6};
  const auto points = all_points(item);
  // Two segments give 4 points, 18 chords give 36 and the position gives 1, 41 in all; the arc
  // takes indexes 4 to 39.
  ASSERT_EQ(points.size(), 4u + 2 * 18 + 1);
  EXPECT_EQ(points[1], (DrawingPoint{1, 0}));
  EXPECT_EQ(points[3], (DrawingPoint{1, 1}));
  // The first chord starts at (1, 0) and the last ends at (0, 1).
  EXPECT_NEAR(points[4][0], 1, 1e-12);
  EXPECT_NEAR(points[4][1], 0, 1e-12);
  EXPECT_NEAR(points[39][0], 0, 1e-12);
  EXPECT_NEAR(points[39][1], 1, 1e-12);
  // Inner arc points appear twice: the end of a chord starts the next.
  EXPECT_EQ(points[5], points[6]);
  EXPECT_EQ(points.back(), (DrawingPoint{5, 6}));
}

TEST(DrawingPointSequence, ZeroSweepIsOneDegenerateChord) {
  DrawingItemGeometry item;
  item.arc = DrawingArc{{2, 3}, 1, 0, 0};
  // The single chord has both ends at angle 0, that is at (3, 3); the position was left at its
  // default.
  const auto points = all_points(item);
  ASSERT_EQ(points.size(), 3u);
  EXPECT_EQ(points[0], points[1]);
  EXPECT_EQ(points[2], (DrawingPoint{0, 0}));
}

}  // namespace
}  // namespace dorvek
