/*
 * Checks how build_deviation_surface turns an element's mesh placements into world-space
 * triangles, and how merge_surface_nodes joins one node array into another. The helpers build a
 * small model in memory, where a placement names its mesh by position in the list. Expected values
 * follow by hand from one mesh of four vertices. The merge tests need no model, only bare node
 * arrays.
 */
#include "src/point_cloud/surface/deviation_surface.hpp"

#include <limits>

#include <gtest/gtest.h>

#include "quelmar/grep_mesh/model_geometry.hpp"

namespace dorvek {
namespace {

// The first nine numbers are the 3x3 part and the last three the translation, so index 0 scales x
// and index 9 moves it.
constexpr std::array<double, 12> identity{1, 0, 0, 0, 1, 0, 0, 0, 1, 0, 0, 0};

quelmar::GeometryMesh mesh_of(std::vector<float> positions, std::vector<std::uint32_t> indices) {
  quelmar::GeometryMesh mesh;
  mesh.positions = std::move(positions);
  mesh.indices = std::move(indices);
  return mesh;
}

// Vertex 3 at (2, 0, 0) lies on the line through vertices 0 and 1, so triangle 0, 1, 3 has no
// area.
quelmar::GeometryMesh unit_triangles() {
  // Two triangles; the second is collinear and must be dropped.
  return mesh_of({0, 0, 0, 1, 0, 0, 0, 1, 0, 2, 0, 0}, {0, 1, 2, 0, 1, 3});
}

Model model_with(std::vector<quelmar::GeometryMesh> meshes) {
  auto geometry = std::make_shared<quelmar::ModelGeometry>();
  geometry->meshes = std::move(meshes);
  Model m;
  m.catalog.geometry = std::move(geometry);
  return m;
}

TEST(DeviationSurface, KeepsUsableTrianglesInWorldSpace) {
  const Model model = model_with({unit_triangles()});
  MeshPlacement moved{0, identity};
  moved.transform[9] = 10;  // translate x by 10
  const Element element{42, {moved}};
  const auto surface = build_deviation_surface(model, element);
  ASSERT_TRUE(surface);
  EXPECT_EQ(surface->key, 42);
  ASSERT_EQ(surface->triangles.size(), 1u) << "the collinear triangle is dropped";
  // Vertices are kept as a whole block, the unused fourth too, so corner indexes need no
  // renumbering when a triangle is dropped.
  EXPECT_EQ(surface->vertices.size(), 4u);
  EXPECT_EQ(surface->mesh_offsets, (std::vector<std::uint64_t>{0}));
  const auto& t = surface->triangles[0];
  EXPECT_EQ(t.corners, (std::array<std::uint32_t, 3>{0, 1, 2}));
  // The corners' x are 10, 11 and 10, their y 0, 0 and 1: the means are 10 + 1/3 and 1/3.
  EXPECT_FLOAT_EQ(t.centroid_xy[0], 10 + 1.0f / 3);
  EXPECT_FLOAT_EQ(t.centroid_xy[1], 1.0f / 3);
  EXPECT_EQ(surface->min, (std::array<double, 3>{10, 0, 0}));
  // The dropped triangle's far corner does not widen the bounds.
  EXPECT_EQ(surface->max, (std::array<double, 3>{11, 1, 0}));
}

TEST(DeviationSurface, PlacementsWithoutTrianglesLeaveNoTrace) {
  const double inf = std::numeric_limits<double>::infinity();
  Model model = model_with({unit_triangles(), mesh_of({0, 0, 0, 1, 0, 0, 0, 1, 0}, {0, 1, 5})});
  MeshPlacement to_infinity{0, identity};
  // Infinity times 0 is NaN, so every corner's x comes out NaN or infinite, whichever vertex it
  // is.
  to_infinity.transform[0] = inf;
  const Element element{7,
                        {MeshPlacement{1, identity},  // corner beyond the mesh's vertices
                         to_infinity,                 // non-finite corners
                         MeshPlacement{9, identity},  // no such mesh
                         MeshPlacement{0, identity}}};
  const auto surface = build_deviation_surface(model, element);
  ASSERT_TRUE(surface);
  EXPECT_EQ(surface->vertices.size(), 4u);
  EXPECT_EQ(surface->mesh_offsets, (std::vector<std::uint64_t>{0}));
  // Placements are numbered among those that left triangles: the element's fourth becomes 0,
  // matching its entry in mesh_offsets.
  EXPECT_EQ(surface->triangles.at(0).placement, 0u);
}

TEST(DeviationSurface, SameMeshTwiceGivesTwoBlocks) {
  const Model model = model_with({unit_triangles()});
  const Element element{1, {MeshPlacement{0, identity}, MeshPlacement{0, identity}}};
  const auto surface = build_deviation_surface(model, element);
  ASSERT_TRUE(surface);
  // Offsets count vertices: the second block starts after the first one's four, though both come
  // from the same mesh.
  EXPECT_EQ(surface->mesh_offsets, (std::vector<std::uint64_t>{0, 4}));
  ASSERT_EQ(surface->triangles.size(), 2u);
  EXPECT_EQ(surface->triangles[0].placement, 0u);
  EXPECT_EQ(surface->triangles[1].placement, 1u);
}

TEST(DeviationSurface, NothingToMeasureGivesNone) {
  const Model model = model_with({mesh_of({0, 0, 0}, {0, 0})});
  EXPECT_FALSE(build_deviation_surface(model, Element{1, {}}));
  EXPECT_FALSE(build_deviation_surface(model, Element{1, {MeshPlacement{3, identity}}}));
  EXPECT_FALSE(build_deviation_surface(model, Element{1, {MeshPlacement{0, identity}}}))
      << "a mesh with two corner indexes has no triangle";
}

// A count of 0 marks an inner node, whose index is the first of two adjacent children; a leaf's
// index is its first item.
SurfaceNode inner(std::uint32_t child) { return SurfaceNode{{}, {}, child, 0}; }
SurfaceNode leaf(std::uint32_t first, std::uint32_t count) {
  return SurfaceNode{{}, {}, first, count};
}

TEST(DeviationSurface, MergeRepointsInnerNodesOfTheRightHalf) {
  // Left: root, its left child, a reserved slot for the right root.
  std::vector<SurfaceNode> left{inner(1), leaf(0, 4), SurfaceNode{}};
  // Right: an inner root whose children are its nodes 1 and 2; node 2 inner too.
  std::vector<SurfaceNode> right{inner(1), leaf(4, 2), inner(3), leaf(6, 1), leaf(7, 1)};
  // The right root fills reserved slot 2 and its other four nodes are appended, so 3 + 4 = 7
  // nodes.
  merge_surface_nodes(left, 2, std::move(right));
  ASSERT_EQ(left.size(), 7u);
  // Right node k >= 1 lands at 3 + k - 1: the root's child 1 is now at 3.
  EXPECT_EQ(left[2].index, 3u);
  EXPECT_EQ(left[2].count, 0u);
  EXPECT_EQ(left[3].index, 4u) << "leaves keep their item index";
  EXPECT_EQ(left[4].index, 5u) << "right node 2's child 3 landed at 5";
  EXPECT_EQ(left[5].index, 6u);
}

TEST(DeviationSurface, MergeOfASingleNodeCopiesItUnchanged) {
  std::vector<SurfaceNode> left{inner(1), leaf(0, 1), SurfaceNode{}};
  // Child 9 lies outside this one-node array; repointed like the children above, by 2, it would
  // read 11.
  std::vector<SurfaceNode> right{inner(9)};
  merge_surface_nodes(left, 2, std::move(right));
  ASSERT_EQ(left.size(), 3u);
  EXPECT_EQ(left[2].index, 9u);
}

}  // namespace
}  // namespace dorvek
