// The 3D line work of small hand-made models: silhouettes of a faceted
// cylinder and none of a cube, and the projection's rules (clip, hidden
// elements, topography, vegetation, duplicates, the eye's plane).

#include "src/view3d/line_projection/view_lines.hpp"

#include <cmath>
#include <limits>
#include <memory>
#include <numbers>

#include <gtest/gtest.h>

#include "quelmar/grep_mesh/model_geometry.hpp"
#include "src/view3d/line_projection/silhouette_edges.hpp"

namespace dorvek {
namespace {

// A closed cylinder around z of `sides` facets (two triangles each) with
// flat caps, radius 1, height 2.
quelmar::GeometryMesh cylinder(int sides) {
  quelmar::GeometryMesh mesh;
  for (int k = 0; k < sides; ++k) {
    const double a = 2 * std::numbers::pi * k / sides;
    for (const float z : {0.0f, 2.0f}) {
      mesh.positions.insert(mesh.positions.end(),
                            {static_cast<float>(std::cos(a)), static_cast<float>(std::sin(a)), z});
    }
  }
  const auto bottom = [&](int k) { return static_cast<std::uint32_t>(2 * (k % sides)); };
  for (int k = 0; k < sides; ++k) {
    const std::uint32_t b0 = bottom(k), t0 = b0 + 1, b1 = bottom(k + 1), t1 = b1 + 1;
    mesh.indices.insert(mesh.indices.end(), {b0, b1, t1, b0, t1, t0});
  }
  for (int k = 1; k + 1 < sides; ++k) {
    mesh.indices.insert(mesh.indices.end(), {bottom(0), bottom(k + 1), bottom(k)});
    mesh.indices.insert(mesh.indices.end(), {bottom(0) + 1, bottom(k) + 1, bottom(k + 1) + 1});
  }
  return mesh;
}

quelmar::GeometryMesh cube() {
  quelmar::GeometryMesh mesh;
  for (int i = 0; i < 8; ++i) {
    mesh.positions.insert(mesh.positions.end(),
                          {static_cast<float>(i & 1), static_cast<float>((i >> 1) & 1),
                           static_cast<float>((i >> 2) & 1)});
  }
  mesh.indices = {0, 2, 3, 0, 3, 1, 4, 5, 7, 4, 7, 6, 0, 1, 5, 0, 5, 4,
                  2, 6, 7, 2, 7, 3, 0, 4, 6, 0, 6, 2, 1, 3, 7, 1, 7, 5};
  return mesh;
}

TEST(SilhouetteEdges, OutlineOfACylinderAndNoneOfACube) {
  // Seen along y the outline runs where the facets turn from facing the
  // viewer to facing away: the two vertical edges at x = ±1.
  const quelmar::GeometryMesh mesh = cylinder(24);
  const auto edges = mesh_silhouette_edges(mesh, {0, 1, 0});
  ASSERT_EQ(edges.size(), 2u);
  for (const auto& [a, b] : edges) {
    EXPECT_EQ(b, a + 1);  // a vertical side edge, bottom then top
    EXPECT_NEAR(std::abs(mesh.positions[3 * a]), 1.0f, 1e-6);
  }
  EXPECT_TRUE(mesh_silhouette_edges(cube(), {0.3f, 1, 0.2f}).empty());

  // The index ceilings: 11 and 60001 indices give nothing.
  quelmar::GeometryMesh small = mesh;
  small.indices.resize(11);
  EXPECT_TRUE(mesh_silhouette_edges(small, {0, 1, 0}).empty());
  quelmar::GeometryMesh large = mesh;
  while (large.indices.size() < 60001) large.indices.push_back(0);
  large.indices.resize(60001);
  EXPECT_TRUE(mesh_silhouette_edges(large, {0, 1, 0}).empty());
}

struct Fixture {
  Model model;
  PlanEdgeCache edges;
  View3d view;
  std::unordered_set<std::int64_t> hidden;
  std::map<std::int64_t, WallLayerSolid> solids;

  Fixture() {
    auto geometry = std::make_shared<quelmar::ModelGeometry>();
    geometry->meshes = {cube(), cylinder(24)};
    model.catalog.geometry = geometry;
    // The cube's twelve edges as the plan edge cache gives them.
    edges = {{{0, 1},
              {1, 3},
              {3, 2},
              {2, 0},
              {4, 5},
              {5, 7},
              {7, 6},
              {6, 4},
              {0, 4},
              {1, 5},
              {3, 7},
              {2, 6}},
             {}};
    view.orthographic = true;
    view.target = {0, 0, 0};
    view.yaw = -std::numbers::pi_v<float> / 2;  // the eye south of the target, looking north
    view.pitch = 0;
    view.distance = 50;
  }
  void add(ElementId id, std::uint32_t mesh, std::string ifc,
           std::array<double, 12> t = {1, 0, 0, 0, 1, 0, 0, 0, 1, 0, 0, 0}) {
    Element element(id, {MeshPlacement{.mesh_index = mesh, .transform = t}});
    element.ifc = std::move(ifc);
    model.elements.emplace(id, std::move(element));
  }
  std::vector<VectorSegment> lines() const {
    return project_view3d_lines({model, {0, 0, 0}, edges, view, hidden, solids});
  }
};

TEST(ViewLines, EdgesOnceEachAttributedToTheFirstElement) {
  Fixture f;
  f.add(7, 0, "IFCWALL");
  f.add(9, 0, "IFCWALL");  // the same cube again
  const std::vector<VectorSegment> lines = f.lines();
  // Looking along y, the cube's 12 edges fall on the 4 sides of a square
  // (the 4 edges along y shrink to points and go).
  ASSERT_EQ(lines.size(), 4u);
  for (const VectorSegment& s : lines) {
    EXPECT_EQ(s.owner_id, 7);
    EXPECT_FALSE(s.cut);
    for (const DrawingPoint& p : {s.start, s.end}) {
      EXPECT_NEAR(std::abs(p[0]), p[0] > 150 ? 304.8 : 0, 1e-3);
      EXPECT_TRUE(std::abs(p[1]) < 1e-3 || std::abs(p[1] - 304.8) < 1e-3) << p[1];
    }
  }
}

TEST(ViewLines, HiddenTopographyAndClip) {
  Fixture f;
  f.add(1, 0, "IFCWALL");
  f.add(2, 0, "IFCGEOGRAPHICELEMENT", {1, 0, 0, 0, 1, 0, 0, 0, 1, 5, 0, 0});
  f.add(3, 1, "IFCWALL", {1, 0, 0, 0, 1, 0, 0, 0, 1, 10, 0, 0});
  EXPECT_EQ(f.lines().size(), 4u + 2u);  // the cube and the cylinder's outline; no topography
  f.hidden = {1};
  EXPECT_EQ(f.lines().size(), 2u);
  // A section box that holds only the cylinder's neighbourhood.
  f.hidden = {};
  f.view.clip_override = glm::mat4(1.0f);  // inside: [0, 1] on every axis
  const std::vector<VectorSegment> clipped = f.lines();
  ASSERT_EQ(clipped.size(),
            4u);  // the cube's square touches the unit box; the cylinder is beyond it
  for (const VectorSegment& s : clipped) EXPECT_EQ(s.owner_id, 1);
}

// A plant keeps its drawn edges but gets no silhouettes, and a plant mesh
// of more than 3000 indices is left out whole.
TEST(ViewLines, VegetationIsThinned) {
  Fixture f;
  f.add(1, 1, "IFCPLANTING");  // the cylinder, whose only lines are silhouettes
  EXPECT_TRUE(f.lines().empty());
  f.edges[1] = {{0, 1}};  // one side edge drawn
  EXPECT_EQ(f.lines().size(), 1u);
  quelmar::GeometryMesh dense = cylinder(24);
  while (dense.indices.size() <= 3000) dense.indices.insert(dense.indices.end(), {0, 2, 4});
  auto geometry = std::make_shared<quelmar::ModelGeometry>(*f.model.catalog.geometry);
  geometry->meshes[1] = dense;
  f.model.catalog.geometry = geometry;
  EXPECT_TRUE(f.lines().empty());
}

TEST(ViewLines, EdgesAtANonFiniteVertexAreLeftOutAndCounted) {
  Fixture f;
  quelmar::GeometryMesh broken = cube();
  broken.positions[3 * 7] = std::numeric_limits<float>::quiet_NaN();     // corner (1, 1, 1)
  broken.positions[3 * 6 + 2] = std::numeric_limits<float>::infinity();  // corner (0, 1, 1)
  auto geometry = std::make_shared<quelmar::ModelGeometry>(*f.model.catalog.geometry);
  geometry->meshes[0] = broken;
  f.model.catalog.geometry = geometry;
  f.add(1, 0, "IFCWALL");
  std::size_t non_finite = 0;
  const std::vector<VectorSegment> lines =
      project_view3d_lines({f.model, {0, 0, 0}, f.edges, f.view, f.hidden, f.solids}, non_finite);
  // Corners 6 and 7 share one edge and each has two more: five edges go.
  EXPECT_EQ(non_finite, 5u);
  for (const VectorSegment& s : lines) {
    EXPECT_TRUE(finite_point(s.start) && finite_point(s.end));
  }
  EXPECT_FALSE(lines.empty());
}

TEST(ViewLines, PerspectiveDropsEdgesAtTheEye) {
  Fixture f;
  f.add(1, 0, "IFCWALL");
  f.view.orthographic = false;
  // In perspective the far square is smaller and the edges along y show,
  // but the one through the target shrinks to a point.
  EXPECT_EQ(f.lines().size(), 4u + 4u + 3u);
  // The eye inside the cube's plane: every edge with an end at depth ≤ 0.1 goes.
  f.view.distance = 0.05f;
  f.view.target = {0.5f, 0.05f, 0.5f};
  for (const VectorSegment& s : f.lines()) {
    EXPECT_TRUE(std::isfinite(s.start[0]) && std::isfinite(s.end[1]));
  }
}

}  // namespace
}  // namespace dorvek
