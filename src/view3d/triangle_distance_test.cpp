#include "src/view3d/triangle_distance.hpp"

#include <cmath>
#include <limits>

#include <gtest/gtest.h>

namespace dorvek {
namespace {

TEST(TriangleDistance, MeasuresToTheNearestRegionAndNeverPicksADegenerateTriangle) {
  const double inf = std::numeric_limits<double>::infinity();
  using V = glm::dvec3;
  const V a{0, 0, 0}, b{4, 0, 0}, c{0, 4, 0};
  const struct {
    V p, a, b, c;
    double distance_sq;
  } cases[] = {
      // Past each corner.
      {{-1, -1, 0}, a, b, c, 2},
      {{5, -1, 0}, a, b, c, 2},
      {{-1, 5, 0}, a, b, c, 2},
      // Beside each edge, within its ends.
      {{2, -3, 0}, a, b, c, 9},
      {{-3, 2, 0}, a, b, c, 9},
      {{3, 3, 0}, a, b, c, 2},
      // Over the face, and on an edge.
      {{1, 1, 5}, a, b, c, 25},
      {{2, 0, 0}, a, b, c, 0},
      // The same triangle wound the other way.
      {{1, 1, -5}, a, c, b, 25},
      // Degenerate: in a line, one point, and an area right at the limit
      // (|n|² = 1e-24); twice the size is measured.
      {{0, 0, 1}, a, b, {8, 0, 0}, inf},
      {{0, 0, 1}, a, a, a, inf},
      {{0, 0, 1}, a, {1e-6, 0, 0}, {0, 1e-6, 0}, inf},
      {{0, 0, 1}, a, {2e-6, 0, 0}, {0, 2e-6, 0}, 1},
  };
  for (const auto& t : cases) {
    const double d = point_triangle_distance_sq(t.p, t.a, t.b, t.c);
    if (std::isinf(t.distance_sq)) {
      EXPECT_EQ(d, inf) << t.p.x << ", " << t.p.y << ", " << t.p.z;
    } else {
      EXPECT_NEAR(d, t.distance_sq, 1e-12) << t.p.x << ", " << t.p.y << ", " << t.p.z;
    }
  }
  // A point of no number is no distance, so it never wins a search for the nearest.
  EXPECT_TRUE(std::isnan(point_triangle_distance_sq({std::nan(""), 0, 0}, a, b, c)));
}

}  // namespace
}  // namespace dorvek
