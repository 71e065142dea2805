// The geometry model's own operations: transform composition, the mesh
// invariants the assembly keeps, and the summing of diagnostics.

#include <bit>
#include <cmath>
#include <limits>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "quelmar/grep_mesh/geometry_mesh.hpp"
#include "quelmar/grep_mesh/grep_build.hpp"
#include "quelmar/grep_mesh/grep_mesh_test_support.hpp"
#include "quelmar/grep_mesh/model_geometry.hpp"
#include "quelmar/grep_mesh/transform.hpp"

namespace quelmar {
namespace {

using namespace quelmar::testing;

TEST(Transform, ComposeAppliesChildFirst) {
  // Parent: rotate 90° about z, then move by (10, 0, 0). Child: move by (1, 0, 0).
  const Transform parent{{0, 1, 0}, {-1, 0, 0}, {0, 0, 1}, {10, 0, 0}};
  const Transform child{{1, 0, 0}, {0, 1, 0}, {0, 0, 1}, {1, 0, 0}};
  const Transform both = Transform::compose(parent, child);
  EXPECT_EQ(both.apply_point({0, 0, 0}), (Vec3{10, 1, 0}));
  EXPECT_EQ(both.apply_point({1, 0, 0}), (Vec3{10, 2, 0}));
  EXPECT_EQ(both.basis_x, (Vec3{0, 1, 0}));
  EXPECT_TRUE(Transform::compose(Transform::identity(), child) == child);
  EXPECT_TRUE(Transform::identity().is_identity());
  EXPECT_FALSE(child.is_identity());
  EXPECT_EQ(Transform::from_array(both.to_array()), both);
}

TEST(Transform, OrderIdentityAndScale) {
  const Transform turn{{0, 1, 0}, {-1, 0, 0}, {0, 0, 1}, {}};  // 90° about z
  const Transform move{{1, 0, 0}, {0, 1, 0}, {0, 0, 1}, {1, 0, 0}};
  // The move after the turn, and the turn after the move.
  EXPECT_EQ(Transform::compose(move, turn).apply_point({1, 0, 0}), (Vec3{1, 1, 0}));
  EXPECT_EQ(Transform::compose(turn, move).apply_point({1, 0, 0}), (Vec3{0, 2, 0}));
  // The identity on either side gives the other unchanged, bit for bit.
  const Transform odd{{0.3, 1e-9, -2}, {5, 0.25, 0}, {0, 0, 7}, {-1.5, 2e8, 3}};
  EXPECT_EQ(Transform::compose(odd, Transform::identity()), odd);
  EXPECT_EQ(Transform::compose(Transform::identity(), odd), odd);
  // A scaled axis scales points along it, and nothing rescales it.
  const Transform stretch{{3, 0, 0}, {0, 1, 0}, {0, 0, 1}, {}};
  EXPECT_EQ(stretch.apply_point({2, 5, 1}), (Vec3{6, 5, 1}));
  EXPECT_EQ(Transform::compose(stretch, stretch).basis_x, (Vec3{9, 0, 0}));
}

TEST(Transform, DeterminantSignsMirrors) {
  EXPECT_DOUBLE_EQ(Transform::identity().determinant(), 1.0);
  const Transform mirror{{-1, 0, 0}, {0, 1, 0}, {0, 0, 1}, {}};
  EXPECT_LT(mirror.determinant(), 0);
}

GeometryMesh one_triangle(std::int64_t material) {
  GeometryMesh m;
  m.start_material_run(material);
  m.push_vertex({0, 0, 0}, {0, 0, 1});
  m.push_vertex({1, 0, 0}, {0, 0, 1});
  m.push_vertex({0, 1, 0}, {0, 0, 1});
  m.indices = {0, 1, 2};
  return m;
}

TEST(GeometryMesh, MaterialRunsStartOnlyOnChange) {
  GeometryMesh m;
  m.start_material_run(7);
  m.start_material_run(7);
  ASSERT_EQ(m.material_runs.size(), 1u);
  m.push_vertex({0, 0, 0}, {0, 0, 1});
  m.start_material_run(kNoMaterial);
  ASSERT_EQ(m.material_runs.size(), 2u);
  EXPECT_EQ(m.material_runs[1], (MaterialRun{1, kNoMaterial}));
}

// A face's vertices appended at once are the vertices appended one by one,
// rounded alike, after what the mesh held, and leave a copy sharing the
// mesh's normals as it was.
TEST(GeometryMesh, VerticesAppendedAtOnceAreThoseAppendedOneByOne) {
  const std::vector<Vec3> points{{0.1, 1e-9, -3}, {1.0 / 3, 2e10, 0.7}, {-5.5, 0.2, 1e-40}};
  const std::vector<Vec3> normals{{0, 0, 1}, {0.6, 0.8, 0}, {1.0 / 3, 2.0 / 3, 2.0 / 3}};
  GeometryMesh start;
  start.push_vertex({9, 9, 9}, {1, 0, 0});
  for (const bool one_normal : {true, false}) {
    GeometryMesh one_by_one = start, at_once = start;
    const GeometryMesh before = start;
    for (std::size_t i = 0; i < points.size(); ++i)
      one_by_one.push_vertex(points[i], one_normal ? normals[2] : normals[i]);
    if (one_normal) {
      at_once.push_vertices(points, normals[2]);
    } else {
      at_once.push_vertices(points, normals);
    }
    EXPECT_EQ(at_once, one_by_one) << one_normal;
    EXPECT_EQ(at_once.vertex_count(), 4u);
    EXPECT_EQ(start, before);
  }
}

std::vector<std::uint32_t> bits_of(const std::vector<float>& values) {
  std::vector<std::uint32_t> out;
  for (const float v : values) out.push_back(std::bit_cast<std::uint32_t>(v));
  return out;
}

// `count` points whose coordinates round to float every way they can: not
// representable, below the floats' smallest normal, past their largest,
// negative zero, and not a number.
std::vector<Vec3> awkward_points(std::size_t count) {
  constexpr double kSpecial[] = {0.1,        -0.0,       1e-40,
                                 1e39,       -1e39,      std::numeric_limits<double>::quiet_NaN(),
                                 16777217.0, 1.0 + 1e-9, -123.456789012345};
  constexpr std::size_t kSpecials = std::size(kSpecial);
  std::vector<Vec3> out;
  for (std::size_t i = 0; i < count; ++i)
    out.push_back({kSpecial[i % kSpecials], kSpecial[(i + 1) % kSpecials] * double(i + 1),
                   kSpecial[(i + 4) % kSpecials] / 3});
  return out;
}

// The mesh's lists, each rounded vertex as `push_vertex` gives it.
GeometryMesh pushed_one_by_one(GeometryMesh mesh, const std::vector<Vec3>& points,
                               const std::vector<Vec3>& normals) {
  for (std::size_t i = 0; i < points.size(); ++i) mesh.push_vertex(points[i], normals[i]);
  return mesh;
}

// How a list grows that a resize grows by `extra` from `before`.
std::size_t resized_capacity(const std::vector<float>& before, std::size_t extra) {
  std::vector<float> copy;
  copy.reserve(before.capacity());
  copy.resize(before.size());
  copy.resize(copy.size() + extra);
  return copy.capacity();
}

struct VertexCase {
  const char* name;
  std::size_t already;  // vertices in the mesh before the face's
  std::size_t count;    // the face's vertices
};

// Faces of every size around the block the shared normal is copied in (32
// vertices), into empty meshes and meshes that hold vertices, with room to
// spare and without.
const VertexCase kVertexCases[] = {
    {"no vertex", 0, 0},
    {"no vertex after some", 5, 0},
    {"a triangle into an empty mesh", 0, 3},
    {"a quad after a face", 4, 4},
    {"one block less one", 0, 31},
    {"exactly one block", 2, 32},
    {"one past a block", 0, 33},
    {"several blocks and a part", 7, 100},
    {"a large face after a large one", 300, 257},
};

// The same for faces of every size, to the bit (values that round every
// way a float rounds, not a number among them), with the lists grown as a
// resize grew them.
TEST(GeometryMesh, FacesOfEverySizeAppendTheVerticesOneByOneWould) {
  for (const VertexCase& c : kVertexCases) {
    for (const bool shared_normal : {true, false}) {
      const std::string name = std::string(c.name) + (shared_normal ? ", one normal" : ", normals");
      // Made twice, not copied: a copy holds no room to spare and shares
      // its normals, which the first write then copies.
      const auto start_mesh = [&] {
        GeometryMesh start;
        for (const Vec3& p : awkward_points(c.already)) start.push_vertex(p, {0, 0, 1});
        return start;
      };
      const std::vector<Vec3> points = awkward_points(c.count + 3);
      const std::vector<Vec3> face(points.begin() + 3, points.end());
      const Vec3 normal{0.6, -0.8, 1e-45};
      std::vector<Vec3> normals(face.size(), normal);
      if (!shared_normal)
        for (std::size_t i = 0; i < face.size(); ++i) normals[i] = points[i];

      const GeometryMesh expected = pushed_one_by_one(start_mesh(), face, normals);
      GeometryMesh mesh = start_mesh();
      const std::size_t positions_room = resized_capacity(mesh.positions, 3 * face.size());
      const std::size_t normals_room = resized_capacity(mesh.normals.items(), 3 * face.size());
      if (shared_normal) {
        mesh.push_vertices(face, normal);
      } else {
        // A longer list of normals than of points: only the points' own.
        std::vector<Vec3> longer = normals;
        longer.push_back({9, 9, 9});
        mesh.push_vertices(face, longer);
      }
      EXPECT_EQ(bits_of(mesh.positions), bits_of(expected.positions)) << name;
      EXPECT_EQ(bits_of(mesh.normals.items()), bits_of(expected.normals.items())) << name;
      EXPECT_EQ(mesh.vertex_count(), c.already + c.count) << name;
      // The room decides whether a thread keeps the mesh's room for its next
      // record: it grows as it grew by a resize.
      EXPECT_EQ(mesh.positions.capacity(), positions_room) << name;
      EXPECT_EQ(mesh.normals.capacity(), normals_room) << name;
    }
  }
}

TEST(GeometryMesh, AppendMergesContinuingMaterialAndMovesIndices) {
  GeometryMesh a = one_triangle(5);
  GeometryMesh b = one_triangle(5);
  b.analytic_faces.push_back({{{0, 1}, {1, 2}}, 0, 3});
  a.append_transformed(b, Transform{{1, 0, 0}, {0, 1, 0}, {0, 0, 1}, {0, 0, 2}});
  EXPECT_EQ(a.material_runs.size(), 1u);
  EXPECT_EQ(a.indices, (std::vector<std::uint32_t>{0, 1, 2, 3, 4, 5}));
  EXPECT_EQ(a.positions.size(), a.normals.size());
  EXPECT_FLOAT_EQ(a.positions[3 * 3 + 2], 2.0f);
  ASSERT_EQ(a.analytic_faces.size(), 1u);
  EXPECT_EQ(a.analytic_faces[0].vertex_start, 3u);
  EXPECT_EQ(a.analytic_faces[0].boundary_edges.front(),
            (std::pair<std::uint32_t, std::uint32_t>{3, 4}));

  GeometryMesh before = a;
  a.append_transformed(GeometryMesh{}, Transform::identity());
  EXPECT_EQ(a, before);
}

TEST(GeometryMesh, MirroringAppendReversesWindingAndKeepsNormalsOutward) {
  GeometryMesh a;
  const Transform mirror_z{{1, 0, 0}, {0, 1, 0}, {0, 0, -2}, {}};
  a.append_transformed(one_triangle(1), mirror_z);
  EXPECT_EQ(a.indices, (std::vector<std::uint32_t>{0, 2, 1}));
  // The normal maps to (0, 0, -2) and is renormalised.
  EXPECT_FLOAT_EQ(a.normals[2], -1.0f);
  // Winding agrees with the normal after the mirror.
  const auto p = [&](int i, int c) { return a.positions[3 * a.indices[i] + c]; };
  const float ux = p(1, 0) - p(0, 0), uy = p(1, 1) - p(0, 1);
  const float vx = p(2, 0) - p(0, 0), vy = p(2, 1) - p(0, 1);
  EXPECT_LT(ux * vy - uy * vx, 0.0f);
}

TEST(GraphicsDiagnostics, BuildsSumIntoTheModel) {
  const GraphicsSchema s = graphics_schema();
  GrepBuild build;
  build.diagnostics.faces_attempted = 3;
  build.diagnostics.note().repeated_nodes = 2;
  build.diagnostics.note().failures["no surface"] = 1;
  build.diagnostics.surface(s.plane) = {2, s.plane, 4};
  build.diagnostics.note().face_timings[1] = {0, 600'000'000};
  ModelGeometry model;
  add_build_diagnostics(model.diagnostics, build, *s.grep.table);
  add_build_diagnostics(model.diagnostics, build, *s.grep.table);
  EXPECT_EQ(model.diagnostics.faces_attempted, 6u);
  EXPECT_EQ(model.diagnostics.repeated_nodes, 4u);
  EXPECT_EQ(model.diagnostics.failures.at("no surface"), 2u);
  EXPECT_EQ(model.diagnostics.surface_statistics.at("Plane"), (SurfaceStatistic{4, 8}));
  EXPECT_EQ(model.diagnostics.face_timings[1], (ElapsedTime{1, 200'000'000}));
}

TEST(ModelGeometry, ComparesFieldByField) {
  ModelGeometry a, b;
  EXPECT_EQ(a, b);
  a.infos[5].params.push_back({-1001, ParamValue{ParamValue::Double{2.5}}});
  EXPECT_NE(a, b);
  b.infos[5].params.push_back({-1001, ParamValue{ParamValue::Double{2.5}}});
  EXPECT_EQ(a, b);
  a.instances[5].push_back({0, Transform::identity()});
  EXPECT_NE(a, b);
}

}  // namespace
}  // namespace quelmar
