// The geometry of a dimension between two grids, and the lookup of its
// grids by name, on small hand-made grids whose answers are known.

#include "quelmar/native_dimensions/grid_dimension_geometry.hpp"

#include <cmath>
#include <functional>
#include <limits>
#include <vector>

#include <gtest/gtest.h>

namespace quelmar {
namespace {

// The default extent from -10 to 100 holds the elevations used with it. Only the lookup by name
// reads it; the geometry ignores it.
GridLine grid(const char* name, std::array<double, 2> start, std::array<double, 2> end,
              double bottom = -10, double top = 100) {
  return GridLine{name, start, end, bottom, top};
}

// Two vertical grids 20 ft apart, A at x = 0 and B at x = 20, at level 10.
NewGridDimension between_a_and_b() {
  // The witnesses sit at y = 5 and y = 7, so they need not face each other, and the placement at x
  // = 13 lies on neither grid.
  NewGridDimension r;
  r.grids = {"A", "B"};
  r.level_id = 311;
  r.elevation_feet = 10;
  r.witnesses = {{{0, 5}, {20, 7}}};
  r.placement = {13, 30};
  return r;
}

// Shared by the tests as constants; the refusal cases change copies.
const GridLine kA = grid("A", {0, 0}, {0, 50});
const GridLine kB = grid("B", {20, 0}, {20, 50});

// A's direction is (0, 1) and B starts 20 ft to its right, so the signed offset is -20: the value
// is 20 and the normal towards B is (1, 0).
TEST(GridDimensionGeometry, TheLineCrossesTheGridsThroughThePlacement) {
  const auto g = compute_grid_dimension_geometry(between_a_and_b(), kA, kB);
  ASSERT_TRUE(g) << g.error().display();
  EXPECT_EQ(g->value, 20);
  EXPECT_EQ(g->direction, (DimensionPoint{1, 0, 0}));
  EXPECT_EQ(g->witness_a, (DimensionPoint{0, 5, 10}));
  EXPECT_EQ(g->witness_b, (DimensionPoint{20, 7, 10}));
  // Only the placement's position along the grids counts.
  EXPECT_EQ(g->line_origin, (DimensionPoint{0, 30, 10}));
  // Half the value from the line's origin towards B: 0 + 20 / 2 = 10.
  EXPECT_EQ(g->segment_origin, (DimensionPoint{10, 30, 10}));
  EXPECT_EQ(g->grid_b_end, (DimensionPoint{20, 50, 10}));

  // The grids the other way round: the same value, the opposite direction.
  NewGridDimension reversed = between_a_and_b();
  // The witnesses are swapped with the grids because each is checked against the grid in the same
  // position. Left as they were, both would be 20 ft off.
  std::swap(reversed.witnesses[0], reversed.witnesses[1]);
  const auto back = compute_grid_dimension_geometry(reversed, kB, kA);
  ASSERT_TRUE(back);
  EXPECT_EQ(back->value, 20);
  EXPECT_EQ(back->direction, (DimensionPoint{-1, 0, 0}));
  EXPECT_EQ(back->line_origin, (DimensionPoint{20, 30, 10}));

  // A grid drawn from its other end is still parallel.
  const auto flipped =
      compute_grid_dimension_geometry(between_a_and_b(), kA, grid("B", {20, 50}, {20, 0}));
  ASSERT_TRUE(flipped);
  EXPECT_EQ(flipped->value, 20);

  // A witness 5e-5 ft off its grid is written at its projection.
  NewGridDimension near = between_a_and_b();
  // Within the 1e-4 ft allowed, so it is accepted, and the result holds x = 20 and not the picked
  // 20.00005.
  near.witnesses[1] = {20.00005, 7};
  const auto projected = compute_grid_dimension_geometry(near, kA, kB);
  ASSERT_TRUE(projected);
  EXPECT_EQ(projected->witness_b, (DimensionPoint{20, 7, 10}));
}

// A runs along (√½, √½), so B, shifted by 6 ft in x, is 6·√½ ≈ 4.243 ft away across the grids. The
// placement (0, 4) projects onto A at (2, 2), and half the value along (√½, -√½) adds (1.5, -1.5),
// giving (3.5, 0.5).
TEST(GridDimensionGeometry, SlantedGridsMeasureTheirDistanceAcross) {
  const double r = std::sqrt(0.5);
  const GridLine a = grid("1", {0, 0}, {10, 10});
  const GridLine b = grid("2", {6, 0}, {16, 10});  // 6 ft along x: 6·√½ across
  NewGridDimension request = between_a_and_b();
  request.witnesses = {{{2, 2}, {8, 2}}};
  request.placement = {0, 4};
  const auto g = compute_grid_dimension_geometry(request, a, b);
  ASSERT_TRUE(g);
  EXPECT_NEAR(g->value, 6 * r, 1e-12);
  EXPECT_NEAR(g->direction[0], r, 1e-12);
  EXPECT_NEAR(g->direction[1], -r, 1e-12);
  EXPECT_NEAR(g->line_origin[0], 2, 1e-12);
  EXPECT_NEAR(g->line_origin[1], 2, 1e-12);
  EXPECT_NEAR(g->segment_origin[0], 3.5, 1e-12);
  EXPECT_NEAR(g->segment_origin[1], 0.5, 1e-12);
}

// Each case changes a valid request or its grids and expects the exact text of the first rule
// broken.
TEST(GridDimensionGeometry, WhatCannotBeMeasuredIsRefused) {
  const double nan = std::numeric_limits<double>::quiet_NaN();
  struct Case {
    const char* what;
    std::function<void(NewGridDimension&, GridLine&, GridLine&)> change;
    const char* refusal;
  };
  // The case of one grid twice also leaves witness B 20 ft off its grid. It is refused for the
  // grids because that check comes before the one on witnesses.
  const Case cases[] = {
      {"a NaN witness", [&](NewGridDimension& r, GridLine&, GridLine&) { r.witnesses[0][1] = nan; },
       "dimension requires finite witness points and placement"},
      {"a placement at 1e300 squared",
       [](NewGridDimension& r, GridLine&, GridLine&) { r.placement[0] = 1e300 * 1e300; },
       "dimension requires finite witness points and placement"},
      {"an infinite elevation",
       [](NewGridDimension& r, GridLine&, GridLine&) {
         r.elevation_feet = std::numeric_limits<double>::infinity();
       },
       "dimension requires finite witness points and placement"},
      {"a grid of no length", [](NewGridDimension&, GridLine& a, GridLine&) { a.end = a.start; },
       "expected a nonzero straight grid"},
      {"a grid too long to measure",
       [](NewGridDimension&, GridLine&, GridLine& b) {
         // Both ends are finite, but their difference of 2e308 overflows to infinity.
         b.start = {-1e308, 0}, b.end = {1e308, 0};
       },
       "expected a nonzero straight grid"},
      {"grids that cross",
       [](NewGridDimension&, GridLine&, GridLine& b) {
         // A drift of 0.001 ft over 50 ft is a sine of 2e-5, well above the 1e-8 allowed.
         b.end = {20.001, 50};
       },
       "dimension requires two parallel grid faces"},
      {"one grid twice", [](NewGridDimension&, GridLine&, GridLine& b) { b = kA; },
       "dimension requires two distinct grid faces"},
      {"a witness 2e-4 ft off grid A",
       [](NewGridDimension& r, GridLine&, GridLine&) { r.witnesses[0][0] = 2e-4; },
       "a captured witness no longer lies on its native grid"},
      {"a witness on the wrong grid",
       [](NewGridDimension& r, GridLine&, GridLine&) {
         r.witnesses[1] = {0, 7};
       },
       "a captured witness no longer lies on its native grid"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    NewGridDimension request = between_a_and_b();
    // Copies, since the change may write to either grid.
    GridLine a = kA, b = kB;
    c.change(request, a, b);
    const auto refused = compute_grid_dimension_geometry(request, a, b);
    ASSERT_FALSE(refused);
    EXPECT_EQ(refused.error().text(), c.refusal);
  }
}

TEST(GridDimensionGeometry, AGridIsFoundByItsNameInAnyCaseAtTheLevel) {
  // "A" ends 5e-7 ft below elevation 10, inside the slack of 1e-6. "Б" needs case folding beyond
  // ASCII, and "D" and "d" become the same name.
  const std::vector<GridEntry> grids = {
      {101, grid("A", {0, 0}, {0, 1}, 0, 9.9999995)},
      {102, grid("Б", {1, 0}, {1, 1})},
      {103, grid("C", {2, 0}, {2, 1}, 20, 30)},
      {104, grid("D", {3, 0}, {3, 1})},
      {105, grid("d", {4, 0}, {4, 1})},
  };
  struct Case {
    const char* name;
    double elevation;
    std::optional<std::int64_t> found;
  };
  // "C" is looked up at 10 and at 25 to show that the elevation alone decides whether a known name
  // is found. A name shared by two grids is refused like an unknown one.
  const Case cases[] = {
      {"a", 10, 101},  // its top 5e-7 below the level
      {"A", 10.000002, std::nullopt},
      {"б", 0, 102},
      {"C", 10, std::nullopt},  // above the level
      {"C", 25, 103},
      {"D", 0, std::nullopt},  // "D" and "d" both
      {"E", 0, std::nullopt},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const auto found = resolve_dimension_grid(grids, c.name, c.elevation);
    if (c.found) {
      ASSERT_TRUE(found) << found.error().display();
      EXPECT_EQ(found->id, *c.found);
    } else {
      // The message repeats the name as it was asked for, not in lower case.
      ASSERT_FALSE(found);
      EXPECT_EQ(found.error().text(), std::string("grid ") + c.name +
                                          " has no unique, visible native datum face on the plan");
    }
  }
}

}  // namespace
}  // namespace quelmar
