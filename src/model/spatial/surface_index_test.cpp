/*
 * Builds small surface indexes in memory and checks what the tree answers and how it is laid out.
 * Triangles grouped by element go through index_of, which fills the arrays and runs
 * build_surface_index; the tests then query the result or read its nodes. Expected distances are
 * worked out by hand or come from reference_distance2, which measures a triangle directly without
 * the tree. All distances are squared.
 */
#include "src/model/spatial/surface_index.hpp"

#include <cmath>
#include <limits>
#include <random>

#include <gtest/gtest.h>

namespace dorvek {
namespace {

using Point = std::array<double, 3>;
using Triangle = std::array<Point, 3>;

// One placement per element slot; triangles given in world feet.
SurfaceIndex index_of(const std::vector<std::vector<Triangle>>& elements) {
  SurfaceIndex index;
  for (std::size_t slot = 0; slot < elements.size(); ++slot) {
    const auto placement = static_cast<std::uint32_t>(index.placements.size());
    // The base is read before this element's vertices are appended, so it points at the first of
    // them; corner numbers restart at 0 for each element to match.
    index.placements.push_back({index.vertices.size(), slot});
    std::uint32_t corner = 0;
    for (const Triangle& t : elements[slot]) {
      SurfaceTriangle st;
      st.corners = {corner, corner + 1, corner + 2};
      corner += 3;
      st.placement = placement;
      st.centroid_xy = {static_cast<float>((t[0][0] + t[1][0] + t[2][0]) / 3),
                        static_cast<float>((t[0][1] + t[1][1] + t[2][1]) / 3)};
      st.centroid_z = static_cast<float>((t[0][2] + t[1][2] + t[2][2]) / 3);
      index.triangles.push_back(st);
      index.vertices.insert(index.vertices.end(), t.begin(), t.end());
    }
    // Ids ascend with the slot (100, 101, ...), as the index expects of its elements; the boxes
    // stay zero.
    index.elements.push_back({{}, {}, static_cast<std::int64_t>(100 + slot)});
  }
  build_surface_index(index);
  return index;
}

Point sub(const Point& a, const Point& b) { return {a[0] - b[0], a[1] - b[1], a[2] - b[2]}; }
double dot(const Point& a, const Point& b) { return a[0] * b[0] + a[1] * b[1] + a[2] * b[2]; }

// Reference distance worked out another way: the perpendicular foot when it
// falls inside the triangle (barycentric test), else the nearest edge.
double reference_distance2(const Point& p, const Triangle& t) {
  auto segment = [&](const Point& a, const Point& b) {
    const Point ab = sub(b, a);
    // Clamping keeps the foot on the segment, so points past an end measure to that end. A
    // zero-length edge would divide by zero.
    const double s = std::clamp(dot(sub(p, a), ab) / dot(ab, ab), 0.0, 1.0);
    const Point foot{a[0] + ab[0] * s, a[1] + ab[1] * s, a[2] + ab[2] * s};
    const Point d = sub(p, foot);
    return dot(d, d);
  };
  const Point u = sub(t[1], t[0]), v = sub(t[2], t[0]), w = sub(p, t[0]);
  const double uu = dot(u, u), uv = dot(u, v), vv = dot(v, v), wu = dot(w, u), wv = dot(w, v);
  // This is four times the squared area, so the triangle must not be degenerate: the weights s and
  // r are divided by it.
  const double det = uu * vv - uv * uv;
  const double s = (vv * wu - uv * wv) / det, r = (uu * wv - uv * wu) / det;
  // The edges are measured in every case; the perpendicular foot can only lower the result, so
  // rounding at the border of the inside test does little harm.
  double best = std::min({segment(t[0], t[1]), segment(t[1], t[2]), segment(t[2], t[0])});
  if (s >= 0 && r >= 0 && s + r <= 1) {
    const Point foot{t[0][0] + u[0] * s + v[0] * r, t[0][1] + u[1] * s + v[1] * r,
                     t[0][2] + u[2] * s + v[2] * r};
    const Point d = sub(p, foot);
    best = std::min(best, dot(d, d));
  }
  return best;
}

TEST(SurfaceIndex, DistanceToOneTriangleByRegion) {
  // A right triangle with unit legs keeps the figures simple: from (1, 1, 0) the foot on BC is
  // (0.5, 0.5, 0), giving 0.25 + 0.25 = 0.5.
  const SurfaceIndex index = index_of({{Triangle{{{0, 0, 0}, {1, 0, 0}, {0, 1, 0}}}}});
  struct Case {
    Point p;
    double expected;
    const char* region;
  } cases[] = {
      {{0.25, 0.25, 2}, 4, "above the interior: the perpendicular"},
      {{-1, -1, 0}, 2, "beyond vertex A"},
      {{3, 0, 0}, 4, "beyond vertex B"},
      {{0, 2, 1}, 2, "beyond vertex C"},
      {{0.5, -1, 0}, 1, "beside edge AB"},
      {{-2, 0.5, 0}, 4, "beside edge AC"},
      {{1, 1, 0}, 0.5, "beside edge BC"},
  };
  for (const Case& c : cases) {
    const auto hit = index.nearest(c.p);
    ASSERT_TRUE(hit) << c.region;
    EXPECT_DOUBLE_EQ(hit->squared_distance, c.expected) << c.region;
    EXPECT_EQ(hit->element_slot, 0u);
  }
}

// Many scattered triangles in several elements: the pruned tree walk finds
// the same distance as measuring every triangle.
TEST(SurfaceIndex, TreeWalkAgreesWithMeasuringEveryTriangle) {
  // The fixed seed makes a failing query repeatable.
  std::mt19937 random(7);
  std::uniform_real_distribution<double> coordinate(-50, 50), offset(-2, 2);
  std::vector<std::vector<Triangle>> elements(5);
  for (int i = 0; i < 700; ++i) {
    const Point c{coordinate(random), coordinate(random), coordinate(random) * 0.1};
    Triangle t;
    for (Point& corner : t)
      corner = {c[0] + offset(random), c[1] + offset(random), c[2] + offset(random)};
    elements[static_cast<std::size_t>(i) % elements.size()].push_back(t);
  }
  const SurfaceIndex index = index_of(elements);
  // With a single leaf there would be nothing to prune, and the comparison would prove little.
  ASSERT_GT(index.nodes.size(), 1u);
  for (int q = 0; q < 300; ++q) {
    // Queries reach 60 in x and y while corners stay within 52, so some points fall outside the
    // root box.
    const Point p{coordinate(random) * 1.2, coordinate(random) * 1.2, coordinate(random) * 0.3};
    double best = std::numeric_limits<double>::infinity();
    for (const auto& element : elements)
      for (const Triangle& t : element) best = std::min(best, reference_distance2(p, t));
    const auto hit = index.nearest(p);
    ASSERT_TRUE(hit);
    // The tolerance grows with the distance: 1e-9 near zero, about 1e-7 at 100 square feet.
    EXPECT_NEAR(hit->squared_distance, best, 1e-9 * (1 + best)) << "query " << q;
  }
}

TEST(SurfaceIndex, SixteenTrianglesMakeOneLeafAndSeventeenASplitRoot) {
  auto strip = [](int count) {
    std::vector<Triangle> ts;
    for (int i = 0; i < count; ++i)
      ts.push_back({{{double(i), 0, 0}, {i + 1.0, 0, 0}, {double(i), 1, 0}}});
    return ts;
  };
  EXPECT_EQ(index_of({strip(16)}).nodes.size(), 1u);
  const SurfaceIndex split = index_of({strip(17)});
  ASSERT_EQ(split.nodes.size(), 3u);
  EXPECT_EQ(split.nodes[0].count, 0u);
  EXPECT_EQ(split.nodes[1].count + split.nodes[2].count, 17u);
  EXPECT_EQ(split.nodes[0].box_min, (Point{0, 0, 0}));
  // The last of the 17 triangles starts at x = 16 and ends at 17; whole numbers compare exactly.
  EXPECT_EQ(split.nodes[0].box_max, (Point{17, 1, 0}));
}

TEST(SurfaceIndex, CoincidentCentroidsSplitInHalvesInTheirOrder) {
  // Equal centroids give no axis to split on, so the halves go by count: 17 / 2 = 8 on the left, 9
  // on the right.
  std::vector<Triangle> same(17, Triangle{{{0, 0, 0}, {1, 0, 0}, {0, 1, 0}}});
  const SurfaceIndex index = index_of({same});
  ASSERT_EQ(index.nodes.size(), 3u);
  EXPECT_EQ(index.nodes[1].index, 0u);
  EXPECT_EQ(index.nodes[1].count, 8u);
  EXPECT_EQ(index.nodes[2].index, 8u);
  EXPECT_EQ(index.nodes[2].count, 9u);
  EXPECT_EQ(index.nearest({0.1, 0.1, 3})->squared_distance, 9);
}

TEST(SurfaceIndex, EqualDistancesGoToTheSmallerSlot) {
  // Mirror images about x = 0; slot 1 is listed first in the triangles.
  const Triangle right{{{1, 0, 0}, {1, 1, 0}, {1, 0, 1}}};
  const Triangle left{{{-1, 0, 0}, {-1, 1, 0}, {-1, 0, 1}}};
  const SurfaceIndex index = index_of({{left}, {right}});
  // The point projects inside both triangles (0.2 + 0.2 is below 1), exactly 1 away from each.
  const auto hit = index.nearest({0, 0.2, 0.2});
  ASSERT_TRUE(hit);
  EXPECT_EQ(hit->element_slot, 0u);
  EXPECT_EQ(hit->squared_distance, 1);
  // Off the mirror plane the right triangle wins, 0.25 against 2.25, so slot 0 is not simply the
  // constant answer.
  EXPECT_EQ(index.nearest({0.5, 0.2, 0.2})->element_slot, 1u);
}

TEST(SurfaceIndex, FindsNothingWithoutTrianglesOrForUnfinitePoints) {
  const double nan = std::numeric_limits<double>::quiet_NaN();
  const double inf = std::numeric_limits<double>::infinity();
  const SurfaceIndex empty = index_of({});
  EXPECT_TRUE(empty.nodes.empty());
  EXPECT_FALSE(empty.nearest({0, 0, 0}));
  const SurfaceIndex one = index_of({{Triangle{{{0, 0, 0}, {1, 0, 0}, {0, 1, 0}}}}});
  // Each axis gets one bad value, covering NaN and both infinities.
  for (const Point& p : {Point{nan, 0, 0}, Point{0, inf, 0}, Point{0, 0, -inf}})
    EXPECT_FALSE(one.nearest(p));
}

}  // namespace
}  // namespace dorvek
