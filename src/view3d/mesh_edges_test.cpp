// The drawn edges of a mesh: outlines and folds, never the diagonals of a
// flat face, whatever way the faces share their corners.

#include "src/view3d/mesh_edges.hpp"

#include <algorithm>
#include <cmath>

#include <gtest/gtest.h>
#include <tbb/parallel_for.h>
#include <tbb/task_arena.h>

#include "quelmar/grep_mesh/geometry_mesh.hpp"
#include "src/view3d/test_models.hpp"

namespace dorvek {
namespace {

quelmar::GeometryMesh mesh(const std::vector<quelmar::Vec3>& points,
                           const std::vector<std::uint32_t>& indices) {
  quelmar::GeometryMesh m;
  for (const auto& p : points) m.push_vertex(p, {0, 0, 1});
  m.indices = indices;
  return m;
}

// Two triangles on the unit square's diagonal (0,0)-(1,1), the second
// turned about it by `fold_degrees` (0 = flat).
quelmar::GeometryMesh folded_pair(double fold_degrees, bool shared_corners) {
  const double a = fold_degrees * std::acos(-1.0) / 180.0;
  // The second triangle's free corner, (1,0,0) turned about the diagonal.
  const double c = std::cos(a), s = std::sin(a);
  const quelmar::Vec3 free{0.5 + 0.5 * c, 0.5 - 0.5 * c, s * std::sqrt(0.5)};
  if (shared_corners) return mesh({{0, 0, 0}, {1, 1, 0}, {0, 1, 0}, free}, {0, 1, 2, 1, 0, 3});
  return mesh({{0, 0, 0}, {1, 1, 0}, {0, 1, 0}, {0, 0, 0}, {1, 1, 0}, free}, {0, 1, 2, 4, 3, 5});
}

struct Case {
  const char* what;
  quelmar::GeometryMesh mesh;
  std::size_t edges;
};

TEST(MeshEdges, CountsOfDrawnEdges) {
  quelmar::GeometryMesh shared_box;  // the same box with 8 shared corners
  {
    const quelmar::GeometryMesh own = test_models::box_mesh({0, 0, 0}, {2, 3, 4});
    std::vector<quelmar::Vec3> corners;
    std::vector<std::uint32_t> indices;
    for (const std::uint32_t i : own.indices) {
      const quelmar::Vec3 p{own.positions[3 * i], own.positions[3 * i + 1],
                            own.positions[3 * i + 2]};
      std::size_t k = 0;
      while (k < corners.size() && corners[k] != p) ++k;
      if (k == corners.size()) corners.push_back(p);
      indices.push_back(static_cast<std::uint32_t>(k));
    }
    shared_box = mesh(corners, indices);
  }
  quelmar::GeometryMesh fin = mesh({{0, 0, 0}, {1, 0, 0}, {0, 1, 0}, {0, 1, 0.2}},
                                   {0, 1, 2, 0, 1, 3});  // both on one side of 0-1
  quelmar::GeometryMesh no_edges = mesh({{0, 0, 0}, {1, 0, 0}, {0, 1, 0}}, {0, 1, 2});
  no_edges.push_analytic_face({{}, 0, 3});
  quelmar::GeometryMesh outline_only = folded_pair(90, true);
  outline_only.push_analytic_face({{{0, 2}, {1, 2}}, 0, 4});
  const Case cases[] = {
      {"no triangles", mesh({{0, 0, 0}, {1, 0, 0}}, {0, 1}), 0},
      {"one triangle: three open borders", mesh({{0, 0, 0}, {1, 0, 0}, {0, 1, 0}}, {0, 1, 2}), 3},
      {"flat pair, shared corners: no diagonal", folded_pair(0, true), 4},
      {"flat pair, own corners: no diagonal", folded_pair(0, false), 4},
      {"folded 90°: the fold is drawn", folded_pair(90, true), 5},
      {"folded 90°, own corners", folded_pair(90, false), 5},
      {"folded 30°: too flat to draw", folded_pair(30, true), 4},
      {"folded 40°: drawn", folded_pair(40, true), 5},
      {"box of own-corner faces: 12 box edges", test_models::box_mesh({0, 0, 0}, {2, 3, 4}), 12},
      {"box of shared corners", shared_box, 12},
      {"fin: both triangles on one side", fin, 5},
      {"repeated vertex number", mesh({{0, 0, 0}, {1, 0, 0}}, {0, 1, 1}), 0},
      {"zero area", mesh({{0, 0, 0}, {1, 0, 0}, {2, 0, 0}}, {0, 1, 2}), 0},
      {"vertex number out of range", mesh({{0, 0, 0}, {1, 0, 0}, {0, 1, 0}}, {0, 1, 7}), 0},
      {"not-a-number corner", mesh({{0, 0, 0}, {NAN, 0, 0}, {0, 1, 0}}, {0, 1, 2}), 0},
      {"outline set with no edges", no_edges, 0},
      {"outline set lets only its edges through", outline_only, 2},
  };
  for (const Case& c : cases) EXPECT_EQ(derive_mesh_edges(c.mesh).size(), c.edges) << c.what;
}

TEST(MeshEdges, EdgesAreOwnVertexPairsLowerFirst) {
  const quelmar::GeometryMesh box = test_models::box_mesh({0, 0, 0}, {1, 1, 1});
  for (const auto& [a, b] : derive_mesh_edges(box)) {
    EXPECT_LT(a, b);
    EXPECT_LT(b, box.vertex_count());
    // Every box edge is axis-parallel: exactly one coordinate differs.
    int differ = 0;
    for (int k = 0; k < 3; ++k) differ += box.positions[3 * a + k] != box.positions[3 * b + k];
    EXPECT_EQ(differ, 1);
  }
}

TEST(MeshEdges, CoincidentCornersWeldWithinTheQuantum) {
  // The second copy of the shared corners is off by 1/10000 ft: still one edge.
  const double e = 1e-4;
  const auto m = mesh({{0, 0, 0}, {1, 1, 0}, {0, 1, 0}, {e, 0, 0}, {1, 1 + e, 0}, {1, 0, 0}},
                      {0, 1, 2, 4, 3, 5});
  EXPECT_EQ(derive_mesh_edges(m).size(), 4u);
  // Ends that weld together are keyed by their own numbers: no merged edge.
  const auto tiny = mesh({{0, 0, 0}, {1e-5, 0, 0}, {0, 1, 0}}, {0, 1, 2});
  // (Its two long sides then share one key from opposite sides and cancel.)
  EXPECT_EQ(derive_mesh_edges(tiny), (MeshEdgeList{{0, 1}}));
}

// A box whose six faces each carry their own corners and are cut into
// `cuts` × `cuts` squares (two triangles each): only the box's twelve
// edges are drawn, each in `cuts` pieces, however the mesh is sharded.
quelmar::GeometryMesh diced_box(int cuts) {
  quelmar::GeometryMesh m;
  m.start_material_run(-1);
  for (int axis = 0; axis < 3; ++axis)
    for (int high = 0; high < 2; ++high) {
      const std::uint32_t base = static_cast<std::uint32_t>(m.vertex_count());
      quelmar::Vec3 normal{0, 0, 0};
      normal[axis] = high ? 1 : -1;
      for (int i = 0; i <= cuts; ++i)
        for (int j = 0; j <= cuts; ++j) {
          quelmar::Vec3 p{};
          p[axis] = high;
          p[(axis + 1) % 3] = double(i) / cuts;
          p[(axis + 2) % 3] = double(j) / cuts;
          m.push_vertex(p, normal);
        }
      const auto at = [&](int i, int j) { return base + std::uint32_t(i * (cuts + 1) + j); };
      for (int i = 0; i < cuts; ++i)
        for (int j = 0; j < cuts; ++j)
          m.indices.insert(m.indices.end(), {at(i, j), at(i + 1, j), at(i + 1, j + 1), at(i, j),
                                             at(i + 1, j + 1), at(i, j + 1)});
    }
  return m;
}

// A bumpy sheet: folds wherever neighbouring squares tilt apart, open
// borders all round, a few degenerate triangles, vertices shared.
quelmar::GeometryMesh bumpy_sheet(int cuts) {
  quelmar::GeometryMesh m;
  m.start_material_run(-1);
  std::uint32_t state = 12345;
  for (int i = 0; i <= cuts; ++i)
    for (int j = 0; j <= cuts; ++j) {
      state = state * 1664525u + 1013904223u;
      const double z = (state >> 28) % 3 == 0 ? 0.6 * double(state >> 24 & 15) / 15.0 : 0.0;
      m.push_vertex({double(i), double(j), z}, {0, 0, 1});
    }
  const auto at = [&](int i, int j) { return std::uint32_t(i * (cuts + 1) + j); };
  for (int i = 0; i < cuts; ++i)
    for (int j = 0; j < cuts; ++j) {
      m.indices.insert(m.indices.end(), {at(i, j), at(i + 1, j), at(i + 1, j + 1), at(i, j),
                                         at(i + 1, j + 1), at(i, j + 1)});
      if ((i + j) % 97 == 0) m.indices.insert(m.indices.end(), {at(i, j), at(i, j), at(i, j + 1)});
    }
  return m;
}

MeshEdgeList sorted(MeshEdgeList edges) {
  std::sort(edges.begin(), edges.end());
  return edges;
}

// Sharded, a large mesh draws the edges of one pass over all its sides, in
// one order however the shards are grouped.
TEST(MeshEdges, ShardedLargeMeshesDrawTheEdgesOfOnePassInOneOrder) {
  const int cuts = 40;  // 19,200 triangles: a mesh the pool works on
  const quelmar::GeometryMesh box = diced_box(cuts);
  const quelmar::GeometryMesh sheet = bumpy_sheet(120);
  EXPECT_EQ(derive_mesh_edges(box).size(), std::size_t(12 * cuts));
  EXPECT_GT(derive_mesh_edges(sheet).size(), std::size_t(4 * 120));  // the border and some folds
  for (const quelmar::GeometryMesh* m : {&box, &sheet}) {
    const MeshEdgeList pooled = derive_mesh_edges(*m);
    EXPECT_EQ(sorted(pooled), sorted(derive_mesh_edges(*m, 1)));
    EXPECT_EQ(derive_mesh_edges(*m, 0), derive_mesh_edges(*m, 1));
    for (const std::uint32_t shards : {2u, 7u, 64u, 1000u})
      EXPECT_EQ(derive_mesh_edges(*m, shards), pooled) << shards << " shards";
  }
}

// A flat sheet divided `cuts` × `cuts` with shared vertices, as one curved
// face whose outline is the sheet's border: only the border is drawn.
quelmar::GeometryMesh outlined_sheet(int cuts) {
  quelmar::GeometryMesh m;
  m.start_material_run(-1);
  for (int i = 0; i <= cuts; ++i)
    for (int j = 0; j <= cuts; ++j) m.push_vertex({double(i), double(j), 0.25}, {0, 0, 1});
  const auto at = [&](int i, int j) { return std::uint32_t(i * (cuts + 1) + j); };
  for (int i = 0; i < cuts; ++i)
    for (int j = 0; j < cuts; ++j)
      m.indices.insert(m.indices.end(), {at(i, j), at(i + 1, j), at(i + 1, j + 1), at(i, j),
                                         at(i + 1, j + 1), at(i, j + 1)});
  quelmar::AnalyticFace face{{}, 0, m.vertex_count()};
  for (int k = 0; k < cuts; ++k)
    for (const auto& [a, b] : {std::pair{at(k, 0), at(k + 1, 0)},
                               {at(k, cuts), at(k + 1, cuts)},
                               {at(0, k), at(0, k + 1)},
                               {at(cuts, k), at(cuts, k + 1)}})
      face.boundary_edges.emplace_back(std::min(a, b), std::max(a, b));
  std::sort(face.boundary_edges.begin(), face.boundary_edges.end());
  m.push_analytic_face(std::move(face));
  return m;
}

// The shape of the largest floors: a faceted part first, then one finely
// divided curved face, so that the chunks of triangles carry very different
// work. The edges must not depend on the pool's threads nor on the shards.
TEST(MeshEdges, ASplitMeshDrawsTheSameEdgesOnOneAndEightThreads) {
  const int cuts = 100;
  quelmar::GeometryMesh m = diced_box(12);  // 1,728 faceted triangles
  m.append(outlined_sheet(cuts));           // 20,000 triangles inside one outline
  const MeshEdgeList one_pass = derive_mesh_edges(m, 1);
  EXPECT_EQ(one_pass.size(), std::size_t(12 * 12 + 4 * cuts));
  MeshEdgeList one, eight;
  tbb::task_arena(1).execute([&] { one = derive_mesh_edges(m); });
  tbb::task_arena(8).execute([&] { eight = derive_mesh_edges(m); });
  EXPECT_EQ(sorted(one), sorted(one_pass));
  EXPECT_EQ(eight, one);
  for (const std::uint32_t shards : {2u, 8u, 64u})
    tbb::task_arena(8).execute(
        [&] { EXPECT_EQ(derive_mesh_edges(m, shards), one) << shards << " shards"; });
}

// Many meshes worked at once share the pool's passes: each must still get
// exactly its own edges, whether it is small, large with few drawable sides
// (most triangles inside one outline) or large with many, and wherever it
// stands in the list.
TEST(MeshEdges, ManyMeshesAtOnceEachGetTheirOwnEdges) {
  quelmar::GeometryMesh split = diced_box(12);
  split.append(outlined_sheet(100));
  std::vector<quelmar::GeometryMesh> meshes{
      {}, bumpy_sheet(60), diced_box(2),    outlined_sheet(100), split,
      {}, diced_box(1),    bumpy_sheet(90), diced_box(40)};
  std::vector<MeshEdgeList> expected;
  for (const auto& m : meshes) {
    expected.push_back(derive_mesh_edges(m));
    EXPECT_EQ(sorted(expected.back()), sorted(derive_mesh_edges(m, 1)));
  }
  ASSERT_EQ(expected[3].size(), std::size_t(4 * 100));
  for (const int threads : {1, 8}) {
    std::vector<MeshEdgeList> got;
    tbb::task_arena(threads).execute([&] { got = derive_mesh_edges(meshes); });
    ASSERT_EQ(got.size(), meshes.size());
    for (std::size_t k = 0; k < meshes.size(); ++k)
      EXPECT_EQ(got[k], expected[k]) << "mesh " << k << " on " << threads << " threads";
  }
}

// Derivations started from many tasks of a busy pool at once: the workers
// of each join it late or not at all, some while another derivation holds
// their thread. Every one must finish with exactly its own edges.
TEST(MeshEdges, DerivationsFromManyTasksOfABusyPoolFinishAndAgree) {
  quelmar::GeometryMesh split = diced_box(12);
  split.append(outlined_sheet(40));
  const std::vector<quelmar::GeometryMesh> meshes{split, bumpy_sheet(60), diced_box(1)};
  std::vector<MeshEdgeList> expected;
  for (const auto& m : meshes) expected.push_back(derive_mesh_edges(m));
  constexpr int kTasks = 24;
  std::vector<std::vector<MeshEdgeList>> got(kTasks);
  tbb::task_arena(8).execute([&] {
    tbb::parallel_for(
        0, kTasks, [&](int t) { got[t] = derive_mesh_edges(meshes); }, tbb::simple_partitioner());
  });
  for (int t = 0; t < kTasks; ++t) EXPECT_EQ(got[t], expected) << "task " << t;
}

}  // namespace
}  // namespace dorvek

namespace dorvek {
namespace {

// A 2 × 2 ft square cut along y = 1: below, two triangles whose shared top
// side runs the whole width; above, four triangles that meet that side at
// a corner (1, 1) of theirs, so no side across y = 1 has an opposite with
// the same two ends. `fold` turns the upper half up about y = 1.
quelmar::GeometryMesh t_junction_square(bool fold) {
  const auto upper = [&](double x, double y) -> quelmar::Vec3 {
    return fold ? quelmar::Vec3{x, 1, y - 1} : quelmar::Vec3{x, y, 0};
  };
  return mesh({{0, 0, 0},
               {2, 0, 0},
               {2, 1, 0},
               {0, 1, 0},
               upper(1, 1),
               upper(0, 2),
               upper(1, 2),
               upper(2, 2)},
              {0, 1, 2, 0, 2, 3,                      // below, one side from (0,1) to (2,1)
               3, 4, 6, 3, 6, 5, 4, 2, 7, 4, 7, 6});  // above, corners at (1,1)
}

TEST(MeshEdges, SeamsInsideOneFlatFaceAreNotDrawn) {
  struct SeamCase {
    const char* what;
    quelmar::GeometryMesh mesh;
    std::size_t edges;
    bool line_y1_drawn;
  };
  const SeamCase cases[] = {
      // The square's outline in 7 pieces, no line across it.
      {"flat: the seam at y = 1 goes", t_junction_square(false), 7, false},
      // A real fold at y = 1 split on one side: it stays.
      {"folded 90°: the fold stays", t_junction_square(true), 10, true},
  };
  for (const SeamCase& c : cases) {
    const MeshEdgeList edges = derive_mesh_edges(c.mesh);
    EXPECT_EQ(edges.size(), c.edges) << c.what;
    bool on_y1 = false;
    for (const auto& [a, b] : edges) {
      const float* p = c.mesh.positions.data();
      const bool across = p[3 * a + 1] == 1 && p[3 * b + 1] == 1 && p[3 * a + 2] == 0 &&
                          p[3 * b + 2] == 0 && p[3 * a] != p[3 * b];
      on_y1 = on_y1 || across;
    }
    EXPECT_EQ(on_y1, c.line_y1_drawn) << c.what;
    // One pass and the sharded passes draw the same edges (in the order of
    // their shards).
    MeshEdgeList one = edges, sharded = derive_mesh_edges(c.mesh, 8);
    std::sort(one.begin(), one.end());
    std::sort(sharded.begin(), sharded.end());
    EXPECT_EQ(sharded, one) << c.what;
  }
}

}  // namespace
}  // namespace dorvek
