// The outline faults a native floor writer refuses, on hand-made loops:
// crossing sides within a loop or between loops, a side folding back on
// its neighbour, loops without area, and too many vertices; sound outlines,
// with holes, collinear corners and sides meeting only at corners, pass.

#include "quelmar/native_floors/floor_outline_checks.hpp"

#include <cmath>
#include <limits>

#include <gtest/gtest.h>

namespace quelmar {
namespace {

using Loops = std::vector<std::vector<std::array<double, 2>>>;

Loops polygon(std::size_t n) {
  std::vector<std::array<double, 2>> loop;
  for (std::size_t k = 0; k < n; ++k) {
    const double a = 2 * 3.141592653589793 * static_cast<double>(k) / static_cast<double>(n);
    loop.push_back({100 * std::cos(a), 100 * std::sin(a)});
  }
  return {loop};
}

TEST(FloorOutlineChecks, FaultsAreFoundAndSoundOutlinesPass) {
  const std::string crosses = "floor outline crosses itself";
  const std::string no_area = "floor outline has a loop of no area";
  const double nan = std::numeric_limits<double>::quiet_NaN();
  struct Case {
    const char* what;
    Loops loops;
    std::optional<std::string> fault;
  };
  const Case cases[] = {
      {"rectangle", {{{0, 0}, {10, 0}, {10, 5}, {0, 5}}}, std::nullopt},
      {"L shape", {{{0, 0}, {10, 0}, {10, 5}, {5, 5}, {5, 10}, {0, 10}}}, std::nullopt},
      {"a collinear corner", {{{0, 0}, {5, 0}, {10, 0}, {10, 5}, {0, 5}}}, std::nullopt},
      {"a hole",
       {{{0, 0}, {10, 0}, {10, 10}, {0, 10}}, {{2, 2}, {4, 2}, {4, 4}, {2, 4}}},
       std::nullopt},
      {"bow tie", {{{0, 0}, {10, 10}, {10, 0}, {0, 6}}}, crosses},
      {"a side folding back", {{{0, 0}, {10, 0}, {4, 0}, {4, 5}, {0, 5}}}, crosses},
      {"a corner touching a far side", {{{0, 0}, {10, 0}, {10, 5}, {5, 0}, {0, 5}}}, crosses},
      {"a hole crossing the outline",
       {{{0, 0}, {10, 0}, {10, 10}, {0, 10}}, {{8, 2}, {12, 2}, {12, 4}, {8, 4}}},
       crosses},
      {"a hole touching the outline",
       {{{0, 0}, {10, 0}, {10, 10}, {0, 10}}, {{10, 2}, {8, 4}, {8, 2}}},
       crosses},
      {"three points in a row", {{{0, 0}, {5, 0}, {10, 0}}}, no_area},
      {"two points", {{{0, 0}, {5, 0}}}, no_area},
      {"a sliver of 1e-7 sq ft", {{{0, 0}, {1e-4, 0}, {1e-4, 1e-3}, {0, 1e-3}}}, no_area},
      {"a NaN corner", {{{0, 0}, {nan, 0}, {10, 5}, {0, 5}}}, no_area},
      {"4096 vertices", polygon(4096), std::nullopt},
      {"10,000 vertices", polygon(10000), "floor outline has more than 4096 vertices"},
  };
  for (const Case& c : cases) EXPECT_EQ(floor_outline_fault(c.loops), c.fault) << c.what;
}

}  // namespace
}  // namespace quelmar
