/*
 * Checks the wall end search from the touch distance of a single candidate up to the walk over
 * hash cells. The walls are laid out so that the matching ends sit exactly on the query point at
 * the origin, which leaves list order, skipping and saturation to decide the results. The death
 * test covers the one input that stops the program instead of giving no hit.
 */
#include "src/app/lookups/wall_end_search.hpp"

#include <limits>
#include <vector>

#include <gtest/gtest.h>

namespace dorvek {
namespace {

WallEnds wall(double x0, double y0, double x1, double y1) {
  WallEnds w;
  w.points = {{{x0, y0, 0}, {x1, y1, 0}}};
  return w;
}

constexpr double kMmFeet = 1.0 / 304.8;

TEST(FindWallEndNear, TouchDistanceIsInclusiveAtOneMillimetre) {
  struct Case {
    const char* name;
    double dx;
    bool found;
  };
  const Case cases[] = {
      {"exactly the touch distance", kWallEndTouchFeet, true},
      {"just past one millimetre", 1.0000001 * kMmFeet, false},
      {"same point", 0, true},
      {"far away", 1, false},
  };
  for (const Case& c : cases) {
    const std::vector<WallEnds> walls{wall(0, 0, 5, 0), wall(c.dx, 0, 9, 9)};
    // Only end 0 of wall 1 is a candidate, so its distance dx from the origin alone decides the
    // result.
    const std::vector<WallEndRef> candidates{{1, 0}};
    WallEndSearch search(candidates, std::nullopt, {});
    const auto hit = find_wall_end_near(search, {0, 0, 0}, walls);
    EXPECT_EQ(hit.has_value(), c.found) << c.name;
  }
}

TEST(FindWallEndNear, ListsInOrderSkippingOwnWallAndContinuingAfterAHit) {
  // Walls 1 to 3 all end at the query point (end 1 of wall 1, end 0 of 2, 3).
  const std::vector<WallEnds> walls{wall(0, 0, 5, 0), wall(-5, 0, 0, 0), wall(0, 0, 0, 5),
                                    wall(0, 0, 0, -5)};
  // {1, 0} is a valid end but lies 5 feet away, so only {1, 1} of this list can hit.
  const std::vector<WallEndRef> first{{0, 0}, {1, 0}, {1, 1}, {7, 0}, {2, 3}};
  const std::vector<WallEndRef> last{{3, 1}, {3, 0}};
  WallEndSearch search(first, std::vector<WallEndRef>{{0, 1}, {2, 0}}, last);
  const WallEndQuery query{0, 0, 0};
  std::vector<WallEndRef> hits;
  while (const auto hit = find_wall_end_near(search, query, walls)) hits.push_back(*hit);
  // Wall 0 is the query's own; {7, 0} and {2, 3} name no wall end and are passed over.
  EXPECT_EQ(hits, (std::vector<WallEndRef>{{1, 1}, {2, 0}, {3, 0}}));
  // A search that has run out stays run out: another call gives no hit and does not start over.
  EXPECT_EQ(find_wall_end_near(search, query, walls), std::nullopt);
}

TEST(FindWallEndNearDeathTest, BadEndInTheLastListStops) {
  const std::vector<WallEnds> walls{wall(0, 0, 5, 0)};
  // Wall 0 exists but end index 2 does not, since a wall has only ends 0 and 1. The query names
  // wall 9 so that the candidate does not belong to the query's own wall.
  const std::vector<WallEndRef> last{{0, 2}};
  EXPECT_DEATH(
      {
        WallEndSearch search({}, std::nullopt, last);
        (void)find_wall_end_near(search, {0, 0, 9}, walls);
      },
      "wall end hash names no wall end");
}

TEST(FindWallEndInCells, ColumnsAscendingWithSaturatedCoordinates) {
  constexpr std::int64_t kMax = std::numeric_limits<std::int64_t>::max();
  const std::vector<WallEnds> walls{wall(0, 0, 1, 1), wall(1, 1, 0, 0), wall(0, 0, 2, 2)};
  WallEndHash hash;
  hash[{5, 9}] = {{1, 1}};
  // Column 10 of row 5 is left out on purpose: the walk from 10 to 11 must pass an absent cell
  // before it reaches this one.
  hash[{5, 11}] = {{2, 0}};
  // Reached only through saturation: from {max, max − 1}, row offset 1 stays at the maximum and
  // column offset 1 arrives at it.
  hash[{kMax, kMax}] = {{2, 0}};
  const WallEndQuery query{0, 0, 0};
  struct Case {
    const char* name;
    WallEndCell cell;
    std::int64_t row, from, to;
    std::optional<WallEndRef> expected;
  };
  const Case cases[] = {
      {"first present cell in column order", {4, 10}, 1, -1, 1, WallEndRef{1, 1}},
      {"later column when the first is out of range", {4, 10}, 1, 0, 1, WallEndRef{2, 0}},
      {"another row has nothing", {4, 10}, 0, -1, 1, std::nullopt},
      {"empty column range", {4, 10}, 1, 1, -1, std::nullopt},
      {"offsets saturate at the limit", {kMax, kMax - 1}, 1, 1, 3, WallEndRef{2, 0}},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(find_wall_end_in_cells(c.cell, c.row, c.from, c.to, hash, query, walls), c.expected)
        << c.name;
  }
  // A range that ends at the 64-bit limit ends there instead of wrapping.
  EXPECT_EQ(find_wall_end_in_cells({0, 0}, 0, kMax - 1, kMax, hash, query, walls), std::nullopt);
}

}  // namespace
}  // namespace dorvek
