#include "src/model/ifc_import/ifc_convex_difference.hpp"

#include <array>
#include <cmath>
#include <vector>

#include <gtest/gtest.h>

namespace dorvek {
namespace {

// The twelve outward triangles of the box from `lo` to `hi`.
std::vector<IfcTriangle> box(const IfcVec3& lo, const IfcVec3& hi) {
  const auto c = [&](int x, int y, int z) {
    return IfcVec3{x ? hi[0] : lo[0], y ? hi[1] : lo[1], z ? hi[2] : lo[2]};
  };
  const std::array<std::array<IfcVec3, 4>, 6> faces{{
      {c(0, 0, 0), c(0, 1, 0), c(1, 1, 0), c(1, 0, 0)},  // bottom
      {c(0, 0, 1), c(1, 0, 1), c(1, 1, 1), c(0, 1, 1)},  // top
      {c(0, 0, 0), c(1, 0, 0), c(1, 0, 1), c(0, 0, 1)},  // front
      {c(0, 1, 0), c(0, 1, 1), c(1, 1, 1), c(1, 1, 0)},  // back
      {c(0, 0, 0), c(0, 0, 1), c(0, 1, 1), c(0, 1, 0)},  // left
      {c(1, 0, 0), c(1, 1, 0), c(1, 1, 1), c(1, 0, 1)},  // right
  }};
  std::vector<IfcTriangle> out;
  for (const auto& f : faces) {
    out.push_back({f[0], f[1], f[2]});
    out.push_back({f[0], f[2], f[3]});
  }
  return out;
}

// The volume a closed mesh encloses; it equals the solid's only when every
// face turns outwards and the mesh has no hole.
double volume(const std::vector<IfcTriangle>& mesh) {
  double v = 0;
  for (const IfcTriangle& t : mesh)
    v += (t[0][0] * (t[1][1] * t[2][2] - t[1][2] * t[2][1]) -
          t[0][1] * (t[1][0] * t[2][2] - t[1][2] * t[2][0]) +
          t[0][2] * (t[1][0] * t[2][1] - t[1][1] * t[2][0])) /
         6;
  return v;
}

std::array<double, 6> bounds(const std::vector<IfcTriangle>& mesh) {
  std::array<double, 6> b{INFINITY, INFINITY, INFINITY, -INFINITY, -INFINITY, -INFINITY};
  for (const IfcTriangle& t : mesh)
    for (const IfcVec3& p : t)
      for (int k = 0; k < 3; ++k) {
        b[k] = std::min(b[k], p[k]);
        b[k + 3] = std::max(b[k + 3], p[k]);
      }
  return b;
}

// A wall 3 x 0.2 x 3.2 cut by a wedge under a stair (its top falls from
// 3.2 at one end to 1.34 at the other): what is left is a closed solid of
// the volume below the slope, whichever way the wedge's faces were wound.
TEST(IfcConvexDifference, WedgeCutsAWallUnderAStair) {
  const auto wall = box({0, 0, 0}, {3, 0.2, 3.2});
  // The wedge above the line from (0, 1.34) to (3, 2.45) in x, z.
  const IfcVec3 a{0, -0.1, 1.34}, b{3, -0.1, 2.45}, c{3, -0.1, 3.3}, d{0, -0.1, 3.3};
  const IfcVec3 e{0, 0.3, 1.34}, f{3, 0.3, 2.45}, g{3, 0.3, 3.3}, h{0, 0.3, 3.3};
  for (const bool reversed : {false, true}) {
    std::vector<IfcTriangle> wedge = {{a, b, c}, {a, c, d}, {e, g, f}, {e, h, g}, {a, e, f},
                                      {a, f, b}, {b, f, g}, {b, g, c}, {c, g, h}, {c, h, d},
                                      {d, h, e}, {d, e, a}};
    if (reversed)
      for (IfcTriangle& t : wedge) std::swap(t[1], t[2]);
    const auto cut = ifc_subtract_convex(wall, wedge);
    // Below the slope: 3 × 0.2 × the mean height (1.34 + 2.45) / 2.
    // (Faces on a plane are told within a few millionths.)
    EXPECT_NEAR(volume(cut), 3 * 0.2 * (1.34 + 2.45) / 2, 1e-5) << reversed;
    const auto b = bounds(cut);
    EXPECT_NEAR(b[5], 2.45, 1e-5);
    EXPECT_NEAR(b[2], 0, 1e-12);
  }
}

// A corner cube taken out of a cube, a cube sharing a face with the body
// (the body ends at the cutter's face), one that misses it, and cutters
// that are no convex solid (an open sheet, an L of two boxes), which leave
// the body whole.
TEST(IfcConvexDifference, CornersSharedFacesAndNonConvexCutters) {
  const auto cube = box({0, 0, 0}, {1, 1, 1});
  EXPECT_NEAR(volume(ifc_subtract_convex(cube, box({0.5, 0.5, 0.5}, {1.5, 1.5, 1.5}))), 0.875,
              1e-5);
  const auto top_cut = ifc_subtract_convex(cube, box({0, 0, 0.6}, {1, 1, 1}));
  EXPECT_NEAR(volume(top_cut), 0.6, 1e-5);
  EXPECT_NEAR(bounds(top_cut)[5], 0.6, 1e-5);
  EXPECT_NEAR(volume(ifc_subtract_convex(cube, box({2, 2, 2}, {3, 3, 3}))), 1, 1e-12);
  // A box beside the cube, touching its face from outside, takes nothing.
  // (Without its touching face the cube would enclose two thirds.)
  EXPECT_NEAR(volume(ifc_subtract_convex(cube, box({1, 0, 0}, {2, 1, 1}))), 1, 1e-5);
  EXPECT_TRUE(ifc_subtract_convex(cube, box({-1, -1, -1}, {2, 2, 2})).empty());

  std::vector<IfcTriangle> sheet = {{IfcVec3{0, 0, 0.5}, IfcVec3{1, 0, 0.5}, IfcVec3{1, 1, 0.5}}};
  EXPECT_EQ(ifc_subtract_convex(cube, sheet), cube);
  auto l_shape = box({0.5, 0, 0}, {1.5, 0.5, 1});
  const auto arm = box({0.5, 0, 0}, {1, 1.5, 1});
  l_shape.insert(l_shape.end(), arm.begin(), arm.end());
  EXPECT_EQ(ifc_subtract_convex(cube, l_shape), cube);
  EXPECT_TRUE(ifc_convex_planes(l_shape).empty());
  EXPECT_EQ(ifc_convex_planes(cube).size(), 6u);
}

// Two cubes overlapping in an eighth share a closed cube of that eighth,
// either way round; a cube and a box that only touch share nothing.
TEST(IfcConvexDifference, IntersectionOfConvexSolids) {
  const auto cube = box({0, 0, 0}, {1, 1, 1});
  const auto corner = box({0.5, 0.5, 0.5}, {1.5, 1.5, 1.5});
  for (const auto& [a, b] : {std::pair{cube, corner}, std::pair{corner, cube}}) {
    const auto shared = ifc_intersect_convex(a, b);
    EXPECT_NEAR(volume(shared), 0.125, 1e-5);
    const std::array<double, 6> expected{0.5, 0.5, 0.5, 1, 1, 1};
    for (int k = 0; k < 6; ++k) EXPECT_NEAR(bounds(shared)[k], expected[k], 1e-5);
  }
  EXPECT_NEAR(volume(ifc_intersect_convex(cube, box({1, 0, 0}, {2, 1, 1}))), 0, 1e-5);
}

}  // namespace
}  // namespace dorvek
