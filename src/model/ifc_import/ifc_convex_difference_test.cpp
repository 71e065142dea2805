#include "src/model/ifc_import/ifc_convex_difference.hpp"

#include <array>
#include <cmath>
#include <cstdio>
#include <vector>

#include <gtest/gtest.h>

#include "src/model/ifc_import/ifc_mesh_difference.hpp"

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
double volume(const std::vector<IfcTriangle>& mesh) { return ifc_enclosed_volume(mesh); }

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
    std::vector<IfcTriangle> wedge = {{a, b, c}, {a, c, d}, {e, g, f}, {e, h, g},
                                      {a, e, f}, {a, f, b}, {b, f, g}, {b, g, c},
                                      {c, g, h}, {c, h, d}, {d, h, e}, {d, e, a}};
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

namespace dorvek {
namespace {

// A prism over the polygon (corners counter-clockwise in x/y) from z0 to z1.
std::vector<IfcTriangle> prism(const std::vector<IfcPoint2>& polygon, double z0, double z1) {
  std::vector<IfcVec3> bottom, top;
  for (auto it = polygon.rbegin(); it != polygon.rend(); ++it)
    bottom.push_back({(*it)[0], (*it)[1], z0});
  for (const IfcPoint2& p : polygon) top.push_back({p[0], p[1], z1});
  std::vector<IfcTriangle> out;
  triangulate_ifc_polygon(out, bottom);
  triangulate_ifc_polygon(out, top);
  for (std::size_t k = 0; k < polygon.size(); ++k) {
    const IfcPoint2& a = polygon[k];
    const IfcPoint2& b = polygon[(k + 1) % polygon.size()];
    const std::vector<IfcVec3> side{
        {a[0], a[1], z0}, {b[0], b[1], z0}, {b[0], b[1], z1}, {a[0], a[1], z1}};
    triangulate_ifc_polygon(out, side);
  }
  return out;
}

std::vector<IfcTriangle> inward(std::vector<IfcTriangle> mesh) {
  for (IfcTriangle& t : mesh) std::swap(t[1], t[2]);
  return mesh;
}

std::vector<IfcTriangle> joined(std::vector<IfcTriangle> a, const std::vector<IfcTriangle>& b) {
  a.insert(a.end(), b.begin(), b.end());
  return a;
}

// Non-convex cutters and bodies: what is left encloses the volume the
// solids' own arithmetic gives, its box is what it must be, and it closes
// (its faces' area vectors sum to nothing), whichever way the cutter was
// wound and whether it is one surface or two solids laid over one another.
TEST(IfcMeshDifference, NonConvexCuttersAndBodies) {
  const auto slab = box({0, 0, 0}, {4, 4, 1});
  // An L whose part over the slab is 2 x 0.5 and 0.5 x 2 (area 1.75), right
  // through its corner.
  const auto l_cutter = prism({{-1, -1}, {2, -1}, {2, 0.5}, {0.5, 0.5}, {0.5, 2}, {-1, 2}}, -1, 2);
  // A U notch from the top, 0.4 deep: 3 x 1 less the 1 x 0.5 slot = 2.5.
  const auto u_cutter = prism(
      {{0.5, 1}, {3.5, 1}, {3.5, 2}, {2.5, 2}, {2.5, 1.5}, {1.5, 1.5}, {1.5, 2}, {0.5, 2}}, 0.6, 1);
  const auto l_body = prism({{0, 0}, {4, 0}, {4, 1}, {1, 1}, {1, 4}, {0, 4}}, 0, 1);  // area 7
  struct Case {
    const char* what;
    std::vector<IfcTriangle> body, cutter;
    double volume;
    std::array<double, 6> bounds;
  };
  const std::vector<Case> cases{
      {"L through a slab's corner", slab, l_cutter, 16 - 1.75, {0, 0, 0, 4, 4, 1}},
      {"the same L wound inward", slab, inward(l_cutter), 16 - 1.75, {0, 0, 0, 4, 4, 1}},
      {"U notch from the top", slab, u_cutter, 16 - 2.5 * 0.4, {0, 0, 0, 4, 4, 1}},
      {"an L of two boxes laid over one another",
       slab,
       joined(box({-1, -1, -1}, {2, 0.5, 2}), box({-1, -1, -1}, {0.5, 2, 2})),
       16 - 1.75,
       {0, 0, 0, 4, 4, 1}},
      {"a box out of an L-shaped body's corner",
       l_body,
       box({-1, -1, 0.5}, {2, 2, 2}),
       7 - (4 - 1) * 0.5,
       {0, 0, 0, 4, 4, 1}},
      {"an L body's arm cut off flush",
       l_body,
       box({2, -1, -1}, {5, 2, 2}),
       7 - 2,
       {0, 0, 0, 2, 4, 1}},
      {"a box touching from outside", slab, box({4, 0, 0}, {5, 4, 1}), 16, {0, 0, 0, 4, 4, 1}},
      {"a cutter missing the body", slab, box({10, 10, 10}, {11, 11, 11}), 16, {0, 0, 0, 4, 4, 1}},
  };
  for (const Case& c : cases) {
    std::uint64_t work = kMaxIfcDifferenceWork;
    const auto cut = ifc_subtract_solid(c.body, c.cutter, work);
    ASSERT_TRUE(cut) << c.what;
    EXPECT_NEAR(volume(*cut), c.volume, 1e-6) << c.what;
    EXPECT_TRUE(ifc_mesh_encloses(*cut)) << c.what;
    const auto b = bounds(*cut);
    for (int k = 0; k < 6; ++k) EXPECT_NEAR(b[k], c.bounds[k], 1e-9) << c.what << " bound " << k;
    EXPECT_LE(work, kMaxIfcDifferenceWork) << c.what;
  }
}

// A cutter that is no closed solid (a box without its top) or a cut that
// needs more work than is left gives nothing, and the work it did is spent;
// the item reader then keeps the body whole and counts it. Half spaces cut
// as solids.
TEST(IfcMeshDifference, OpenCuttersHalfSpacesAndTheWorkBound) {
  const auto slab = box({0, 0, 0}, {4, 4, 1});
  auto open_box = box({1, 1, 0.5}, {2, 2, 2});
  open_box.erase(open_box.begin() + 2, open_box.begin() + 4);
  std::uint64_t work = kMaxIfcDifferenceWork;
  EXPECT_FALSE(ifc_subtract_solid(slab, open_box, work));
  EXPECT_FALSE(ifc_mesh_encloses(open_box));
  // A half space taken as a box beyond its plane closes the cut that
  // clipping leaves open: a cube cut along y + z = 0.5 keeps its 1/8 prism.
  const auto cube = box({0, 0, 0}, {1, 1, 1});
  const IfcVec3 n{0, std::sqrt(0.5), std::sqrt(0.5)};
  const auto beyond = ifc_half_space_box(cube, {0, 0, 0.5}, n);
  EXPECT_TRUE(ifc_mesh_encloses(beyond));
  auto wedge = ifc_subtract_solid(cube, beyond, work);
  ASSERT_TRUE(wedge);
  EXPECT_NEAR(volume(*wedge), 0.125, 1e-9);
  EXPECT_TRUE(ifc_mesh_encloses(*wedge));
  work = 50;
  EXPECT_FALSE(ifc_subtract_solid(slab, box({1, 1, 0.5}, {2, 2, 2}), work));
  EXPECT_EQ(work, 0u);
}

// A prism of `sides` faces round the y axis, radius r, from y0 to y1, as a
// round window's opening is written (its circle already cut into facets).
std::vector<IfcTriangle> round_prism(int sides, double r, double y0, double y1, double cx,
                                     double cz) {
  std::vector<IfcTriangle> out;
  const auto at = [&](int k, double y) {
    const double a = 2 * 3.141592653589793 * k / sides;
    return IfcVec3{cx + r * std::cos(a), y, cz + r * std::sin(a)};
  };
  const IfcVec3 c0{cx, y0, cz}, c1{cx, y1, cz};
  for (int k = 0; k < sides; ++k) {
    out.push_back({c0, at(k, y0), at(k + 1, y0)});
    out.push_back({c1, at(k + 1, y1), at(k, y1)});
    out.push_back({at(k, y0), at(k, y1), at(k + 1, y1)});
    out.push_back({at(k, y0), at(k + 1, y1), at(k + 1, y0)});
  }
  return out;
}

// A round window of 64 facets cut through a wall in two halves that meet
// inside it (as one authoring tool writes its openings): the first half by
// the cutter's planes, the second by the general difference. Both leave the
// wall less the whole cylinder through it, closed, in a few thousand
// triangles rather than tens of thousands, well inside the work bound.
TEST(IfcConvexDifference, RoundOpeningInTwoHalvesThroughAWall) {
  std::vector<IfcTriangle> wall = box({0, -0.3, 0}, {3, 0, 3});
  const auto first = round_prism(64, 0.5, -0.185, -0.67, 1.5, 1.5);
  const auto second = round_prism(64, 0.5, -0.185, 0.23, 1.5, 1.5);
  ASSERT_FALSE(ifc_convex_planes(first).empty());
  const double disc = std::abs(volume(first)) / 0.485;
  std::uint64_t work = kMaxIfcDifferenceWork;
  ASSERT_TRUE(ifc_cut_out(wall, first, work));
  EXPECT_NEAR(volume(wall), 2.7 - disc * 0.115, 1e-6);
  EXPECT_LT(wall.size(), 1000u);
  ASSERT_TRUE(ifc_cut_out(wall, second, work));
  EXPECT_TRUE(ifc_mesh_encloses(wall));
  EXPECT_NEAR(volume(wall), 2.7 - disc * 0.3, 1e-6);
  EXPECT_LT(wall.size(), 10000u);
  std::printf("%zu triangles after both halves\n", wall.size());
  EXPECT_GT(work, kMaxIfcDifferenceWork / 2);
}

}  // namespace
}  // namespace dorvek
