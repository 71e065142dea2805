#include "src/app/floor_windows/floors_roofs_window.hpp"

#include <gtest/gtest.h>

namespace dorvek {
namespace {

using Loop = std::vector<std::array<double, 2>>;

TEST(FloorsRoofsWindowTest, OutlineAreaIsTheLargestLoopLessItsHoles) {
  const Loop square{{0, 0}, {10, 0}, {10, 10}, {0, 10}};
  const Loop clockwise_square{{0, 0}, {0, 10}, {10, 10}, {10, 0}};
  const Loop hole{{2, 2}, {2, 4}, {5, 4}, {5, 2}};
  const Loop l_shape{{0, 0}, {6, 0}, {6, 2}, {2, 2}, {2, 5}, {0, 5}};
  struct Case {
    const char* name;
    std::vector<Loop> loops;
    double area;
  };
  const Case cases[] = {
      {"no loop", {}, 0},
      {"a square", {square}, 100},
      {"drawn clockwise", {clockwise_square}, 100},
      {"a concave outline", {l_shape}, 18},
      {"with a hole", {square, hole}, 94},
      {"the hole listed first", {hole, square}, 94},
      {"two holes", {hole, square, {{6, 6}, {8, 6}, {8, 8}, {6, 8}}}, 90},
  };
  for (const Case& c : cases) EXPECT_DOUBLE_EQ(outline_area(c.loops), c.area) << c.name;
}

}  // namespace
}  // namespace dorvek
