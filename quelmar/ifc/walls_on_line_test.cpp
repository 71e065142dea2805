#include "quelmar/ifc/walls_on_line.hpp"

#include <limits>
#include <string_view>
#include <vector>

#include <gtest/gtest.h>

namespace quelmar {
namespace {

constexpr double kInf = std::numeric_limits<double>::infinity();
constexpr double kNan = std::numeric_limits<double>::quiet_NaN();

WallAxis axis(double x0, double y0, double x1, double y1) { return {{{x0, y0, 0}, {x1, y1, 0}}}; }

// What a test of every wall finds.
std::vector<std::size_t> every_wall_on(std::span<const WallAxis> walls, const WallAxis& line) {
  std::vector<std::size_t> found;
  for (std::size_t i = 0; i < walls.size(); ++i)
    if (stands_on(line, walls[i])) found.push_back(i);
  return found;
}

// Each line with the walls that stand on it and some that come close, among
// walls of other lines all over the plan.
TEST(WallsOnLine, FindsTheWallsATestOfEveryWallFinds) {
  struct Case {
    std::string_view what;
    WallAxis line;
    std::vector<WallAxis> on;    // stand on the line
    std::vector<WallAxis> near;  // do not
  };
  const std::vector<Case> cases = {
      {"walls set back either way, either way round",
       axis(10, 10, 30, 10),
       {axis(10, 10, 30, 10), axis(30, 12.5, 10, 12.5), axis(10.005, 7, 29.995, 7)},
       {axis(10, 13.01, 30, 13.01), axis(10, 10, 29, 10), axis(10.02, 10, 30, 10)}},
      {"a wall 2.9 ft across in the next column of the search",
       axis(3.9, 0, 3.9, 50),
       {axis(6.8, 0, 6.8, 50), axis(1.0, 50, 1.0, 0)},
       {axis(7.0, 0, 7.0, 50)}},
      {"lines at negative coordinates",
       axis(-0.001, -20, -0.001, -40),
       {axis(-2.9, -20, -2.9, -40), axis(2.5, -40, 2.5, -20)},
       {axis(-0.001, -20, -0.001, -39)}},
      // Set back 3 ft at its far end, it drifts nearly 1e-4 of its length
      // across: its end at the line's start lies 4 ft off.
      {"a reversed wall drifting across a long line",
       axis(100, 100, 10100, 100),
       {axis(10100, 103, 100, 103.99)},
       {axis(10100, 103, 100, 104.01)}},
      {"a slanted line",
       axis(-50, 70, -20, 110),
       {axis(-50 + 2.0, 70 - 1.5, -20 + 2.0, 110 - 1.5)},
       {axis(-50 + 2.0, 70 - 1.5, -20 + 2.1, 110 - 1.5)}},
      // Along the y axis a wall's end at infinity is no number along the
      // line, which the test takes for its start.
      {"a wall with an end at infinity the test takes",
       axis(500, 500, 500, 500.005),
       {axis(500, 500, kInf, 500)},
       {axis(500, 500, kNan, 500)}},
      {"walls far out, on a line far out",
       axis(2e9, 0, 2e9, 10),
       {axis(2e9, 0, 2e9, 10)},
       {axis(2e9, 0, 2e9, 11)}},
      {"walls and a line beyond any column",
       axis(1e300, 0, 1e300, 10),
       {axis(1e300, 0, 1e300, 10)},
       {axis(kInf, 0, kInf, 10)}},
      {"a line of no length", axis(0, 0, 0, 0), {}, {axis(0, 0, 0, 0)}},
  };
  std::vector<WallAxis> walls;
  for (const Case& c : cases) {
    walls.insert(walls.end(), c.on.begin(), c.on.end());
    walls.insert(walls.end(), c.near.begin(), c.near.end());
  }
  // Walls of a plan around them all, none on any line of the cases.
  for (int i = 0; i < 40; ++i)
    for (int j = 0; j < 40; ++j)
      walls.push_back(
          axis(-400 + 20.0 * i, -400 + 20.0 * j + 7, -400 + 20.0 * i + 11, -400 + 20.0 * j + 7));
  // Asked about one line, the walls are tested each; about many, found by
  // their ends.
  for (const std::size_t lines : {1, 1000}) {
    const WallsOnLine walls_on_line(walls, lines);
    for (const Case& c : cases) {
      const std::vector<std::size_t> found = walls_on_line.on(c.line);
      EXPECT_EQ(found, every_wall_on(walls, c.line)) << c.what << ", " << lines << " lines";
      std::vector<WallAxis> found_walls;
      for (const std::size_t i : found) found_walls.push_back(walls[i]);
      EXPECT_EQ(found_walls, c.on) << c.what << ", " << lines << " lines";
    }
  }
}

}  // namespace
}  // namespace quelmar
