// The drawing's bounds around every point it feeds (NaN left out, text notes
// reaching down per line, grid bubbles not measured), the lines of a text and
// the chords of an arc.

#include "src/export/vector/vector_drawing.hpp"

#include <cmath>
#include <limits>
#include <numbers>
#include <vector>

#include <gtest/gtest.h>

namespace dorvek {
namespace {

TEST(VectorDrawing, Bounds) {
  const double nan = std::numeric_limits<double>::quiet_NaN();
  const double inf = std::numeric_limits<double>::infinity();
  EXPECT_EQ(VectorDrawing{}.bounds(), (std::array<double, 4>{0, 0, 1, 1}));

  const VectorSegment only_x[] = {{.start = {5, nan}, .end = {5, nan}}};
  EXPECT_EQ(VectorDrawing{.segments = only_x}.bounds(), (std::array<double, 4>{5, inf, 5, -inf}));

  const GridLine grid[] = {GridLine{.a = {0, 0}, .b = {0, 10000}, .label = "1"}};
  EXPECT_EQ(VectorDrawing{.grids = grid}.bounds(), (std::array<double, 4>{0, 0, 0, 10000}));

  // Three lines reach 720 mm below the anchor.
  const TextNote note[] = {TextNote{.at = {100, 50}, .text = "a\nb\r\nc\n"}};
  EXPECT_EQ(VectorDrawing{.text_notes = note}.bounds(),
            (std::array<double, 4>{100, -670, 100, 50}));

  // A quarter arc widens the bounds to its bulge; the label point counts.
  DimensionFigure figure;
  figure.arc = DimensionArc{
      .centre = {0, 0}, .radius = 1000, .start_angle = 0, .sweep = std::numbers::pi / 2};
  figure.label_at = {-200, 300};
  const DimensionFigure figures[] = {figure};
  const auto b = VectorDrawing{.dimensions = figures}.bounds();
  EXPECT_EQ(b[0], -200);
  EXPECT_NEAR(b[1], 0, 1e-9);
  EXPECT_DOUBLE_EQ(b[2], 1000);
  EXPECT_DOUBLE_EQ(b[3], 1000);
}

// Many segments are measured in parts: the extremes and the NaN and
// infinite ends that must not count may lie in any part.
TEST(VectorDrawing, BoundsOfManySegments) {
  const double nan = std::numeric_limits<double>::quiet_NaN();
  const double inf = std::numeric_limits<double>::infinity();
  std::vector<VectorSegment> segments(50000);
  for (std::size_t i = 0; i < segments.size(); ++i) {
    const double t = static_cast<double>(i % 1000);
    segments[i] = {.start = {t, -t}, .end = {t + 1, 2 * t}};
  }
  segments[3].start = {-500, nan};
  segments[20000].end = {inf, 9000};
  segments[41000].start = {100, -7000};
  segments[49999].end = {-inf, nan};
  const VectorDrawing drawing{.segments = segments};
  const auto b = drawing.bounds();
  EXPECT_EQ(b, (std::array<double, 4>{-500, -7000, 1000, 9000}));
}

TEST(VectorDrawing, TextLinesAndArcChords) {
  struct Case {
    const char* text;
    std::vector<std::string_view> lines;
  };
  const Case cases[] = {{"", {}},
                        {"a\n", {"a"}},
                        {"a\n\nb", {"a", "", "b"}},
                        {"one\r\n\r\nthree", {"one", "", "three"}},
                        {"a\r", {"a\r"}}};
  for (const Case& c : cases) EXPECT_EQ(text_lines(c.text), c.lines) << c.text;

  EXPECT_EQ(arc_chords({.sweep = 0.1}).size(), 2u);
  EXPECT_EQ(arc_chords({.sweep = std::numbers::pi / 36}).size(), 1u);
  EXPECT_EQ(arc_chords({.sweep = -1}).size(), 1u);
  const auto quarter = arc_chords({.radius = 2, .sweep = std::numbers::pi / 2});
  ASSERT_EQ(quarter.size(), 18u);
  EXPECT_EQ(quarter.front().start, (DrawingPoint{2, 0}));
  EXPECT_NEAR(quarter.back().end[0], 0, 1e-12);
  EXPECT_DOUBLE_EQ(quarter.back().end[1], 2);
}

}  // namespace
}  // namespace dorvek
