// The corpus checks themselves: they must see an open edge, a zero-area
// triangle and the area of a holed face, or the corpus figures mean nothing.

#include "quelmar/grep_mesh/mesh_checks.hpp"

#include <cmath>

#include <gtest/gtest.h>

namespace quelmar {
namespace {

GeometryMesh mesh_of(const std::vector<Vec3>& points, const std::vector<std::uint32_t>& indices) {
  GeometryMesh m;
  for (const Vec3& p : points) m.push_vertex(p, {0, 0, 1});
  m.indices = indices;
  return m;
}

TEST(MeshChecks, ClosedAndOpenMeshes) {
  // A tetrahedron with unshared vertices per face, as faces are emitted.
  const Vec3 a{0, 0, 0}, b{1, 0, 0}, c{0, 1, 0}, d{0, 0, 1};
  const GeometryMesh closed =
      mesh_of({a, c, b, a, b, d, b, c, d, c, a, d}, {0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11});
  EXPECT_EQ(check_mesh(closed).open_edges, 0u);
  const GeometryMesh open = mesh_of({a, b, c}, {0, 1, 2});
  const MeshCheck one = check_mesh(open);
  EXPECT_EQ(one.open_edges, 3u);
  EXPECT_DOUBLE_EQ(one.area, 0.5);
  const GeometryMesh broken = mesh_of({a, b, b}, {0, 1, 2, 0, 1, 7});
  const MeshCheck bad = check_mesh(broken);
  EXPECT_EQ(bad.zero_area_triangles, 1u);
  EXPECT_EQ(bad.indices_out_of_range, 1u);
  GeometryMesh nan = mesh_of({a, b, {NAN, 0, 0}}, {0, 1, 2});
  EXPECT_EQ(check_mesh(nan).non_finite_vertices, 1u);
  EXPECT_EQ(mesh_bounds(nan), (std::array<double, 6>{0, 0, 0, 1, 0, 0}));
}

TEST(MeshChecks, LoopAreaIsOuterMinusHolesPlusIslands) {
  const FaceLoop outer{{0, 0}, {10, 0}, {10, 10}, {0, 10}};
  const FaceLoop hole{{2, 2}, {2, 8}, {8, 8}, {8, 2}};
  const FaceLoop island{{4, 4}, {6, 4}, {6, 6}, {4, 6}};
  EXPECT_DOUBLE_EQ(loops_area({outer}), 100);
  EXPECT_DOUBLE_EQ(loops_area({hole, outer}), 64);
  EXPECT_DOUBLE_EQ(loops_area({outer, hole, island}), 68);
}

}  // namespace
}  // namespace quelmar
