#include "src/app/lookups/viewport_points.hpp"

#include <gtest/gtest.h>

namespace dorvek {
namespace {

using Points = std::vector<std::array<float, 2>>;

// Every stage moves the point in a way the expected value shows on its own:
// the drawing axes swap u and v and start at (100, 0); the view is centred
// on (100, 0) with scale 2 and a basis that mirrors y; the paper's centre
// is (10, 10) and the screen's (500, 300), at zoom 3.
TEST(ViewportPoints, EveryStageAppliesInItsOrder) {
  const DrawingAxes drawing{{100, 0}, {0, 1}, {1, 0}};
  const ViewFrame view{{100, 0}, {{{1, 0}, {0, -1}}}, 2};
  const PaperRect paper{{0, 0}, {20, 20}};
  const SheetScreenRect screen{{400, 200}, {600, 400}, 3};
  const std::vector<std::array<double, 2>> local = {{0, 0}, {1, 0}, {0, 1}};
  // (u, v) → plan (100 + v, u) → view (2v, −2u).
  struct Case {
    int orientation;
    Points expected;
  };
  const std::vector<Case> cases = {
      // No turn: paper (2v + 5 − 10, −2u + 0 − 10).
      {0, {{485, 270}, {485, 264}, {491, 270}}},
      // Clockwise: (x, y) → (y, −x).
      {1, {{485, 270}, {479, 270}, {485, 264}}},
      // Any other value turns the other way: (x, y) → (−y, x).
      {2, {{485, 270}, {491, 270}, {485, 276}}},
      {7, {{485, 270}, {491, 270}, {485, 276}}},
  };
  for (const Case& c : cases) {
    const SheetViewportPlacement viewport{c.orientation, {5, 0}};
    EXPECT_EQ(viewport_points_to_screen(local, drawing, view, viewport, paper, screen), c.expected)
        << c.orientation;
  }
  EXPECT_TRUE(viewport_points_to_screen({}, drawing, view, {}, paper, screen).empty());
}

// A sheet far from the origin keeps sub-millimetre steps: the paper centre
// is taken off before the value is narrowed to float.
TEST(ViewportPoints, FarPaperKeepsItsPrecision) {
  const PaperRect paper{{1e9, 1e9}, {1e9 + 2, 1e9 + 2}};
  const SheetViewportPlacement viewport{0, {1e9 + 1, 1e9 + 1}};
  const std::vector<std::array<double, 2>> local = {{0.25, 0.5}};
  EXPECT_EQ(viewport_points_to_screen(local, {}, {}, viewport, paper, {{0, 0}, {0, 0}, 1}),
            (Points{{0.25f, 0.5f}}));
}

}  // namespace
}  // namespace dorvek
