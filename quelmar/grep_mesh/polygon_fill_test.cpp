// An area with holes filled as a painter receives it: one path without
// holes, else triangles that cover exactly the ring less its holes.

#include "quelmar/grep_mesh/polygon_fill.hpp"

#include <cmath>

#include <gtest/gtest.h>

namespace quelmar {
namespace {

double triangle_area(const FillPoint& a, const FillPoint& b, const FillPoint& c) {
  return ((b[0] - a[0]) * (c[1] - a[1]) - (c[0] - a[0]) * (b[1] - a[1])) / 2;
}

struct Painted {
  int paths = 0;
  int meshes = 0;
  double area = 0;
  std::vector<FillPoint> centroids;
};

Painted paint(std::span<const FillPoint> outer, std::span<const std::vector<FillPoint>> holes) {
  Painted out;
  PolygonPainter painter;
  painter.fill_path = [&](std::span<const FillPoint> ring) {
    ++out.paths;
    for (std::size_t i = 0; i < ring.size(); ++i) {
      const FillPoint& a = ring[i];
      const FillPoint& b = ring[(i + 1) % ring.size()];
      out.area += (a[0] * b[1] - b[0] * a[1]) / 2;
    }
  };
  painter.fill_mesh = [&](std::span<const FillPoint> points, std::span<const std::uint32_t> t) {
    ++out.meshes;
    for (std::size_t i = 0; i + 2 < t.size(); i += 3) {
      const FillPoint &a = points[t[i]], &b = points[t[i + 1]], &c = points[t[i + 2]];
      out.area += std::abs(triangle_area(a, b, c));
      out.centroids.push_back({(a[0] + b[0] + c[0]) / 3, (a[1] + b[1] + c[1]) / 3});
    }
  };
  fill_polygon_with_holes(outer, holes, painter);
  return out;
}

const std::vector<FillPoint> kRoom = {{0, 0}, {10, 0}, {10, 6}, {0, 6}};

TEST(FillPolygonWithHoles, WithoutHolesTheRingIsOnePath) {
  const Painted p = paint(kRoom, {});
  EXPECT_EQ(p.paths, 1);
  EXPECT_EQ(p.meshes, 0);
  EXPECT_DOUBLE_EQ(p.area, 60);
  // A hole of two points is no hole.
  const std::vector<std::vector<FillPoint>> degenerate = {{{1, 1}, {2, 2}}};
  EXPECT_EQ(paint(kRoom, degenerate).paths, 1);
  // Fewer than three points paint nothing.
  const std::vector<FillPoint> line = {{0, 0}, {1, 1}};
  const Painted none = paint(line, {});
  EXPECT_EQ(none.paths + none.meshes, 0);
}

TEST(FillPolygonWithHoles, HolesAreLeftOutOfTheTrianglesThatCoverTheRest) {
  // Two columns in the room, wound either way.
  const std::vector<std::vector<FillPoint>> holes = {
      {{2, 2}, {2, 3}, {3, 3}, {3, 2}},
      {{6, 1}, {8, 1}, {8, 4}, {6, 4}},
  };
  const Painted p = paint(kRoom, holes);
  EXPECT_EQ(p.paths, 0);
  EXPECT_EQ(p.meshes, 1);
  EXPECT_NEAR(p.area, 60 - 1 - 6, 1e-9);
  for (const FillPoint& c : p.centroids) {
    EXPECT_FALSE(c[0] > 2 && c[0] < 3 && c[1] > 2 && c[1] < 3) << c[0] << " " << c[1];
    EXPECT_FALSE(c[0] > 6 && c[0] < 8 && c[1] > 1 && c[1] < 4) << c[0] << " " << c[1];
  }
}

}  // namespace
}  // namespace quelmar
