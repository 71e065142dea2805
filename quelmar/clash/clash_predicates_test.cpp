// The exact routines the pair test rests on, and the tree they walk.

#include "quelmar/clash/clash_predicates.hpp"

#include <cmath>
#include <vector>

#include <gtest/gtest.h>

#include "quelmar/clash/clash_test_support.hpp"

namespace quelmar {
namespace {

TEST(ClashPredicates, TrianglesCrossOnlyByMoreThanTheTolerance) {
  // At right angles, each with vertices 2 on either side of the other's
  // plane. t meets z = 0 over x 0.5..1.5, u meets y = 0 over x 1.5..2.5
  // (touching only), w over x 1.0..2.0 (overlapping t's by 0.5).
  const ClashTriangle t{{0, 0, -2}, {2, 0, -2}, {1, 0, 2}};
  const ClashTriangle u{{1, -2, 0}, {3, -2, 0}, {2, 2, 0}};
  const ClashTriangle w{{0.5, -2, 0}, {2.5, -2, 0}, {1.5, 2, 0}};
  EXPECT_FALSE(triangles_intersect(t, u, 0.01));
  EXPECT_FALSE(triangles_intersect(t, w, 0.5));  // overlap not beyond the tolerance
  const auto p = triangles_intersect(t, w, 0.25);
  ASSERT_TRUE(p);
  EXPECT_NEAR((*p)[0], 1.25, 1e-12);  // the middle of the overlap
  EXPECT_NEAR((*p)[1], 0, 1e-12);
  EXPECT_NEAR((*p)[2], 0, 1e-12);
  EXPECT_FALSE(triangles_intersect(t, w, 2.5));  // straddle of 2 not beyond it
  // Coplanar overlapping triangles do not straddle; degenerate ones never cross.
  EXPECT_FALSE(triangles_intersect(t, {{0.5, 0, -1}, {2, 0, -1}, {1, 0, 1}}, 0.01));
  EXPECT_FALSE(triangles_intersect(t, {{0, -1, 0}, {0, 0, 0}, {0, 1, 0}}, 0.01));
}

TEST(ClashPredicates, CrossingTrianglesAreNothingApart) {
  // Each pierces the other's face far from its edges and vertices, as two
  // meshes crossing by less than the hard-clash tolerance do.
  struct Case {
    const char* behaviour;
    ClashTriangle t, u;
  };
  const Case cases[] = {
      {"an edge of u through the middle of t",
       {{0, 0, 0}, {10, 0, 0}, {0, 10, 0}},
       {{2, 2, -0.001}, {2, 2, 5}, {3, 8, 5}}},
      {"an edge of t through the middle of u",
       {{2, 2, -0.001}, {2, 2, 5}, {3, 8, 5}},
       {{0, 0, 0}, {10, 0, 0}, {0, 10, 0}}},
      {"two large triangles crossing shallowly",
       {{-10, -10, 0}, {10, -10, 0}, {0, 10, 0}},
       {{-5, 0, -0.002}, {5, 0, -0.002}, {0, 0.5, 9}}},
  };
  for (const Case& c : cases) {
    const auto [d, point] = triangle_distance(c.t, c.u);
    EXPECT_EQ(d, 0) << c.behaviour;
    EXPECT_NEAR(point[2], 0, 1e-12) << c.behaviour << ": the crossing point lies in z = 0";
  }
  // Apart by a little: the true gap, not 0.
  const auto [d, point] =
      triangle_distance({{0, 0, 0}, {10, 0, 0}, {0, 10, 0}}, {{2, 2, 0.001}, {2, 2, 5}, {3, 8, 5}});
  EXPECT_NEAR(d, 0.001, 1e-12);
}

TEST(ClashPredicates, TriangleDistanceOfParallelTrianglesIsTheirGap) {
  const ClashTriangle t{{0, 0, 0}, {1, 0, 0}, {0, 1, 0}};
  const ClashTriangle u{{0, 0, 1}, {1, 0, 1}, {0, 1, 1}};
  const auto [d, point] = triangle_distance(t, u);
  EXPECT_NEAR(d, 1, 1e-12);
  EXPECT_NEAR(point[2], 0.5, 1e-12);
  // Skew edges: the closest points lie inside both edges.
  const auto [skew, _] = triangle_distance({{0, 0, 0}, {2, 0, 0}, {1, -1, -1}},
                                           {{1, -1, 0.5}, {1, 1, 0.5}, {2, 0, 3}});
  EXPECT_NEAR(skew, 0.5, 1e-12);
}

TEST(ClashPredicates, PointsInsideAClosedBoxAndOnItsFaces) {
  clash_test::BoxModel model;
  model.box(1, {0, 0, 0}, {2, 2, 2});
  const auto cube = build_clash_element(model.geometry, 1);
  ASSERT_TRUE(cube);
  EXPECT_TRUE(mesh_contains_point({1, 1, 1}, *cube));
  EXPECT_TRUE(mesh_contains_point({0.01, 1.99, 0.5}, *cube));
  EXPECT_FALSE(mesh_contains_point({2.01, 1, 1}, *cube));
  EXPECT_FALSE(mesh_contains_point({NAN, 1, 1}, *cube));
}

TEST(ClashPredicates, TreeSplitsIntoLeavesOfAtMostSix) {
  EXPECT_EQ(build_clash_bvh({}).nodes.size(), 1u);
  std::vector<ClashBox> boxes;
  for (int i = 0; i < 7; ++i) boxes.push_back({{double(i), 0, 0}, {i + 1.0, 1, 1}});
  const ClashBvh seven = build_clash_bvh(boxes);
  ASSERT_EQ(seven.nodes.size(), 3u);
  EXPECT_EQ(seven.nodes[0].count, 0u);
  EXPECT_EQ(seven.nodes[1].count, 3u);
  EXPECT_EQ(seven.nodes[2].count, 4u);
  // Every item sits in exactly one leaf, whatever the size.
  boxes.clear();
  for (int i = 0; i < 1000; ++i) boxes.push_back({{double(i % 17), double(i % 5), 0}, {20, 20, 1}});
  const ClashBvh big = build_clash_bvh(boxes);
  std::vector<int> seen(boxes.size());
  for (const ClashBvhNode& node : big.nodes) {
    EXPECT_LE(node.count, kClashLeafSize);
    for (std::uint32_t k = node.first; k < node.first + node.count; ++k) ++seen[big.indices[k]];
  }
  for (int s : seen) EXPECT_EQ(s, 1);
}

}  // namespace
}  // namespace quelmar
