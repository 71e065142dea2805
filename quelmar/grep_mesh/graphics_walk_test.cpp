// The node-tree walk: which nodes draw, how faceted meshes get their
// normals, where instances go, and that hostile trees stay bounded.

#include "quelmar/grep_mesh/graphics_walk.hpp"

#include <array>
#include <chrono>
#include <cmath>
#include <cstring>
#include <functional>
#include <limits>
#include <map>
#include <numbers>
#include <optional>
#include <thread>

#include <gtest/gtest.h>
#include <oneapi/tbb/task_arena.h>

#include "quelmar/grep_mesh/grep_mesh_test_support.hpp"
#include "quelmar/grep_mesh/recent_mesh_lists.hpp"

namespace quelmar {
namespace {

using namespace quelmar::testing;

// A faceted mesh node with the given points and facets.
std::uint64_t add_poly_mesh(RecordBuilder& b, const GraphicsSchema& s, const std::vector<Vec3>& pts,
                            const std::vector<std::array<double, 3>>& facets,
                            std::int64_t material = 9) {
  std::vector<ArchiveValue> p, f;
  for (const auto& q : pts) p.push_back(point(q[0], q[1], q[2]));
  for (const auto& q : facets) f.push_back(list({num(q[0]), num(q[1]), num(q[2])}));
  const auto topology =
      b.add(s.topology, {named("m_pointsArr", list(p)), named("m_facetsArr", list(f))});
  return b.add(s.poly_mesh, {named("m_materialID", integer(material)),
                             named("m_pFacetedTopology", RecordBuilder::ptr(topology))});
}

std::uint64_t group_of(RecordBuilder& b, const GraphicsSchema& s,
                       const std::vector<std::uint64_t>& children, std::uint16_t tag = 0) {
  return b.add(tag ? tag : s.group, {named("m_subNodes", RecordBuilder::ptrs(children))});
}

// Puts `root_fields` at position 0 by reserving it first.
struct Tree {
  RecordBuilder b;
  std::uint64_t root;
  Tree() : root(b.reserve()) {}
};

Vec3 normal_at(const GeometryMesh& m, std::uint32_t v) {
  return {m.normals[3 * v], m.normals[3 * v + 1], m.normals[3 * v + 2]};
}

TEST(GraphicsWalk, EmptyRecordGivesNothing) {
  const auto s = graphics_schema();
  const GrepBuild build = mesh_record_graphics(s.grep, DecodedRecord{});
  EXPECT_TRUE(build.mesh.empty());
  EXPECT_EQ(build.diagnostics.triangles, 0u);
}

TEST(GraphicsWalk, DeepChainsStopAfterSixtyFiveLevels) {
  const auto s = graphics_schema();
  Tree t;
  // Levels 0..69; each level holds a one-triangle mesh and the next level.
  std::vector<std::uint64_t> groups;
  for (int level = 0; level < 70; ++level) groups.push_back(level == 0 ? t.root : t.b.reserve());
  for (int level = 0; level < 70; ++level) {
    const auto mesh = add_poly_mesh(
        t.b, s, {{0, 0, double(level)}, {1, 0, double(level)}, {0, 1, double(level)}}, {{0, 1, 2}});
    std::vector<std::uint64_t> children{mesh};
    if (level + 1 < 70) children.push_back(groups[level + 1]);
    t.b.set(groups[level], s.group, {named("m_subNodes", RecordBuilder::ptrs(children))});
  }
  const GrepBuild build = mesh_record_graphics(s.grep, t.b.finish());
  // The mesh of level L sits at depth L + 1: levels 0..63 draw.
  EXPECT_EQ(build.diagnostics.triangles, 64u);
  EXPECT_EQ(build.diagnostics.faceted_meshes, 64u);
}

TEST(GraphicsWalk, FilterWithAFailingConditionIsSkipped) {
  const auto s = graphics_schema();
  Tree t;
  const auto ok = t.b.add(s.cond_int, {named("m_param", integer(7))});
  const auto bad = t.b.add(s.cond_selected, {});
  const auto mesh = add_poly_mesh(t.b, s, {{0, 0, 0}, {1, 0, 0}, {0, 1, 0}}, {{0, 1, 2}});
  t.b.set(t.root, s.filter,
          {named("m_oConditions", RecordBuilder::ptrs({ok, bad})),
           named("m_subNodes", RecordBuilder::ptrs({mesh}))});
  const GrepBuild build = mesh_record_graphics(s.grep, t.b.finish());
  EXPECT_TRUE(build.mesh.empty());
  EXPECT_EQ(build.diagnostics.skipped_nodes, 1u);
}

// Each conditions field is read from its own place among the node's
// pointers, whatever fields come before it; a condition the record did not
// decode is passed over.
TEST(GraphicsWalk, FilterConditionsAreTestedFieldByField) {
  const auto s = graphics_schema();
  enum Condition { Holds, Fails, Missing };
  struct Case {
    const char* name;
    std::vector<std::vector<Condition>> fields;  // one m_oConditions field each
    bool nodes_first;                            // m_subNodes before the conditions
    bool drawn;
  };
  for (const Case& c : std::vector<Case>{
           {"all hold", {{Holds, Holds}}, false, true},
           {"one fails", {{Holds, Fails}}, false, false},
           {"an undecoded one is passed over", {{Missing, Holds}}, false, true},
           {"the second field fails", {{Holds}, {Holds, Fails}}, false, false},
           {"after the nodes, all hold", {{Holds}, {Holds}}, true, true},
           {"after the nodes, the last fails", {{Holds}, {Missing, Fails}}, true, false},
           {"an empty field holds", {{}}, true, true}}) {
    Tree t;
    const auto mesh = add_poly_mesh(t.b, s, {{0, 0, 0}, {1, 0, 0}, {0, 1, 0}}, {{0, 1, 2}});
    FieldList fields;
    const auto nodes = named("m_subNodes", RecordBuilder::ptrs({mesh}));
    if (c.nodes_first) fields.push_back(nodes);
    const auto condition_at = [&](Condition condition) -> std::uint64_t {
      switch (condition) {
        case Holds: return t.b.add(s.cond_int, {named("m_param", integer(7))});
        case Fails: return t.b.add(s.cond_selected, {});
        case Missing: break;
      }
      return 1000;  // no object there
    };
    for (const auto& listed : c.fields) {
      std::vector<std::uint64_t> conditions;
      for (const Condition condition : listed) conditions.push_back(condition_at(condition));
      fields.push_back(named("m_oConditions", RecordBuilder::ptrs(conditions)));
    }
    if (!c.nodes_first) fields.push_back(nodes);
    t.b.set(t.root, s.filter, fields);
    const GrepBuild build = mesh_record_graphics(s.grep, t.b.finish());
    EXPECT_EQ(build.diagnostics.triangles, c.drawn ? 1u : 0u) << c.name;
    EXPECT_EQ(build.diagnostics.skipped_nodes, c.drawn ? 0u : 1u) << c.name;
  }
}

TEST(GraphicsWalk, FacetedNormalsSmoothBelowFortyTwoDegrees) {
  const auto s = graphics_schema();
  struct Case {
    const char* name;
    double fold_degrees;
    int facets;
    bool smoothed;
  };
  for (const Case& c : std::vector<Case>{{"two facets stay flat", 30, 2, false},
                                         {"30° smooths", 30, 3, true},
                                         {"50° stays crisp", 50, 3, false}}) {
    // Facets 0 and 1 share the edge (0,0,0)-(1,0,0); facet 1 is folded up.
    const double a = c.fold_degrees * std::numbers::pi / 180;
    std::vector<Vec3> pts{{0, 0, 0}, {1, 0, 0}, {0, -1, 0}, {0, std::cos(a), std::sin(a)},
                          {5, 5, 5}, {6, 5, 5}, {5, 6, 5}};
    std::vector<std::array<double, 3>> facets{{0, 2, 1}, {0, 1, 3}};
    if (c.facets == 3) facets.push_back({4, 5, 6});
    Tree t;
    t.b.set(t.root, s.group,
            {named("m_subNodes", RecordBuilder::ptrs({add_poly_mesh(t.b, s, pts, facets)}))});
    const GrepBuild build = mesh_record_graphics(s.grep, t.b.finish());
    const GeometryMesh& m = build.mesh;
    ASSERT_EQ(m.vertex_count(), 3u * c.facets) << c.name;
    EXPECT_EQ(m.material_runs, (std::vector<MaterialRun>{{0, 9}})) << c.name;
    // Corner 0 of facet 0 (vertex 0) and of facet 1 (vertex 3).
    const Vec3 n0 = normal_at(m, 0), n1 = normal_at(m, 3);
    const bool same =
        std::abs(n0[0] - n1[0]) + std::abs(n0[1] - n1[1]) + std::abs(n0[2] - n1[2]) < 1e-6;
    EXPECT_EQ(same, c.smoothed) << c.name;
  }
}

TEST(GraphicsWalk, FacetIndicesWrapBelowSixtyFiveThousandPoints) {
  const auto s = graphics_schema();
  for (const auto& [count, kept] : {std::pair{40000, true}, {70000, false}}) {
    std::vector<Vec3> pts(count, Vec3{0, 0, 0});
    pts[0] = {0, 0, 0};
    pts[1] = {1, 0, 0};
    pts[35536] = {0, 1, 0};
    Tree t;
    t.b.set(
        t.root, s.group,
        {named("m_subNodes", RecordBuilder::ptrs({add_poly_mesh(t.b, s, pts, {{0, 1, -30000}})}))});
    const GrepBuild build = mesh_record_graphics(s.grep, t.b.finish());
    EXPECT_EQ(build.diagnostics.triangles, kept ? 1u : 0u) << count;
    EXPECT_EQ(build.diagnostics.noted().failures.count("faceted topology"), kept ? 0u : 1u)
        << count;
  }
}

TEST(GraphicsWalk, DegenerateFacetsAndShortPoints) {
  const auto s = graphics_schema();
  Tree t;
  // Cross product squared exactly 1e-24: dropped.
  const auto tiny = add_poly_mesh(t.b, s, {{0, 0, 0}, {1e-6, 0, 0}, {0, 1e-6, 0}}, {{0, 1, 2}});
  t.b.set(t.root, s.group, {named("m_subNodes", RecordBuilder::ptrs({tiny}))});
  GrepBuild build = mesh_record_graphics(s.grep, t.b.finish());
  EXPECT_EQ(build.diagnostics.noted().failures.at("faceted topology"), 1u);
  EXPECT_EQ(build.diagnostics.faceted_meshes, 0u);

  // A point item with two numbers is dropped and later points move up.
  Tree u;
  std::vector<ArchiveValue> p{point(0, 0, 0), list({num(9), num(9)}), point(1, 0, 0),
                              point(0, 1, 0)};
  const auto topology =
      u.b.add(s.topology, {named("m_pointsArr", list(p)),
                           named("m_facetsArr", list({list({num(0), num(1), num(2)})}))});
  const auto node =
      u.b.add(s.poly_mesh, {named("m_pFacetedTopology", RecordBuilder::ptr(topology))});
  u.b.set(u.root, s.group, {named("m_subNodes", RecordBuilder::ptrs({node}))});
  build = mesh_record_graphics(s.grep, u.b.finish());
  ASSERT_EQ(build.diagnostics.triangles, 1u);
  EXPECT_EQ(build.mesh.positions[3], 1.0f);
  EXPECT_EQ(build.mesh.material_runs.front().material_id, -1);
}

TEST(GraphicsWalk, InstancesComposeOrStayUnresolved) {
  const auto s = graphics_schema();
  Tree t;
  const auto embedded_mesh = add_poly_mesh(t.b, s, {{0, 0, 0}, {1, 0, 0}, {0, 1, 0}}, {{0, 1, 2}});
  const auto with_symbol = add_instance(t.b, s, translation(10, 0, 0), embedded_mesh);
  const auto unresolved = add_instance(t.b, s, translation(0, 5, 0));
  const auto without_trf = add_instance(t.b, s, std::nullopt);
  const auto unreadable =
      add_instance(t.b, s, obj({named("m_3x3", list({num(1)})), named("m_or", point(0, 0, 0))}));
  const auto inner = group_of(t.b, s, {with_symbol, unresolved, without_trf, unreadable});
  // The root is a group placing everything under a translation by (0, 0, 1).
  const auto outer = add_instance(t.b, s, translation(0, 0, 1), inner);
  t.b.set(t.root, s.group, {named("m_subNodes", RecordBuilder::ptrs({outer}))});
  const GrepBuild build = mesh_record_graphics(s.grep, t.b.finish());

  ASSERT_EQ(build.diagnostics.triangles, 1u);
  EXPECT_EQ(build.mesh.positions[0], 10.0f);
  EXPECT_EQ(build.mesh.positions[2], 1.0f);
  ASSERT_EQ(build.instances.size(), 2u);
  EXPECT_EQ(build.instances[0].transform.origin, (Vec3{0, 5, 1}));
  EXPECT_EQ(build.instances[0].symbol_id, 77);
  EXPECT_EQ(build.instances[0].grep_id, 5);
  // Without a stored transform the instance keeps the parent's.
  EXPECT_EQ(build.instances[1].transform.origin, (Vec3{0, 0, 1}));
  // A stored transform that does not read is left out and counted.
  EXPECT_EQ(build.diagnostics.noted().instances_unreadable_transform, 1u);
}

TEST(GraphicsWalk, RepeatedChildrenAreWalkedOnce) {
  const auto s = graphics_schema();
  Tree t;
  const auto mesh = add_poly_mesh(t.b, s, {{0, 0, 0}, {1, 0, 0}, {0, 1, 0}}, {{0, 1, 2}});
  t.b.set(t.root, s.group, {named("m_subNodes", RecordBuilder::ptrs({mesh, mesh}))});
  const GrepBuild build = mesh_record_graphics(s.grep, t.b.finish());
  EXPECT_EQ(build.diagnostics.triangles, 1u);
  EXPECT_EQ(build.diagnostics.noted().repeated_nodes, 1u);
}

TEST(GraphicsWalk, ExponentialDagsAndCyclesStayBounded) {
  const auto s = graphics_schema();
  // 60 levels, each listing the next level twice: 2^60 paths.
  Tree t;
  std::vector<std::uint64_t> level{t.root};
  for (int i = 1; i < 60; ++i) level.push_back(t.b.reserve());
  for (int i = 0; i < 60; ++i) {
    const std::uint64_t next =
        i + 1 < 60 ? level[i + 1]
                   : add_poly_mesh(t.b, s, {{0, 0, 0}, {1, 0, 0}, {0, 1, 0}}, {{0, 1, 2}});
    t.b.set(level[i], s.group, {named("m_subNodes", RecordBuilder::ptrs({next, next}))});
  }
  // And a cycle back to the root.
  const auto start = std::chrono::steady_clock::now();
  GrepBuild build = mesh_record_graphics(s.grep, t.b.finish());
  EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(2));
  EXPECT_EQ(build.diagnostics.triangles, 1u);
  EXPECT_EQ(build.diagnostics.noted().repeated_nodes, 60u);

  Tree c;
  const auto child = c.b.reserve();
  c.b.set(child, s.group, {named("m_subNodes", RecordBuilder::ptrs({c.root}))});
  c.b.set(c.root, s.group, {named("m_subNodes", RecordBuilder::ptrs({child}))});
  build = mesh_record_graphics(s.grep, c.b.finish());
  EXPECT_EQ(build.diagnostics.noted().repeated_nodes, 1u);
}

TEST(GraphicsWalk, TranslatedBrepMovesItsTriangles) {
  const auto s = graphics_schema();
  const auto brep_under = [&](std::optional<ArchiveValue> trf) {
    Tree t;
    const auto face = add_planar_face(t.b, s, {rectangle(0, 0, 2, 1)});
    const auto brep = t.b.add(s.brep, {named("m_pFaces", RecordBuilder::ptrs({face}))});
    const auto inst = add_instance(t.b, s, trf, brep);
    t.b.set(t.root, s.group, {named("m_subNodes", RecordBuilder::ptrs({inst}))});
    return mesh_record_graphics(s.grep, t.b.finish());
  };
  const GrepBuild plain = brep_under(std::nullopt);
  const GrepBuild moved = brep_under(translation(3, 4, 5));
  ASSERT_EQ(plain.diagnostics.triangles, 2u);
  EXPECT_EQ(plain.mesh.indices, moved.mesh.indices);
  for (std::size_t i = 0; i < plain.mesh.positions.size(); ++i)
    EXPECT_EQ(moved.mesh.positions[i], plain.mesh.positions[i] + float(3 + i % 3));
  GraphicsDiagnostics summed;
  add_build_diagnostics(summed, plain, *s.grep.table);
  EXPECT_EQ(summed.surface_statistics.at("Plane"), (SurfaceStatistic{1, 2}));
  EXPECT_EQ(moved.diagnostics.faces_attempted, 1u);
}

TEST(GraphicsWalk, RefusedFacesAreCountedByText) {
  const auto s = graphics_schema();
  Tree t;
  const auto good = add_planar_face(t.b, s, {rectangle(0, 0, 1, 1)});
  const auto bad = add_planar_face(t.b, s, {{{0, 0}, {1, 0}, {2, 0}}});
  const auto no_surface = t.b.add(s.face, {face_info()});
  t.b.set(t.root, s.brep, {named("m_pFaces", RecordBuilder::ptrs({good, bad, no_surface, good}))});
  const GrepBuild build = mesh_record_graphics(s.grep, t.b.finish());
  EXPECT_EQ(build.diagnostics.faces_attempted, 3u);
  EXPECT_EQ(build.diagnostics.noted().faces_failed, 2u);
  EXPECT_EQ(build.diagnostics.noted().failures.at("triangulation failed"), 1u);
  EXPECT_EQ(build.diagnostics.noted().failures.at("no surface"), 1u);
  EXPECT_EQ(build.diagnostics.noted().repeated_nodes, 1u);
  EXPECT_EQ(build.diagnostics.triangles, 2u);
}

// Splitting a node's faces across threads gives exactly what walking them
// in order gives: the same mesh bit for bit, the same counters, and the same
// faces refused when the record's work budget runs out part-way, wherever
// it runs out, in the first run of split faces or a later one.
TEST(GraphicsWalk, SplitFacesGiveWhatFacesInOrderGive) {
  const auto s = graphics_schema();
  Tree t;
  constexpr int kGoodFaces = static_cast<int>(kSplitFacesPerRun) + 12;
  const auto brep_of_faces = [&] {
    std::vector<std::uint64_t> faces;
    for (int i = 0; i < kGoodFaces; ++i)
      faces.push_back(add_planar_face(t.b, s, {rectangle(i, 0, i + 1.5, 1 + i % 3)}));
    faces.push_back(add_planar_face(t.b, s, {{{0, 0}, {1, 0}, {2, 0}}}));  // degenerate
    faces.push_back(t.b.add(s.face, {face_info()}));                       // no surface
    faces.push_back(faces[3]);                                             // repeated
    return t.b.add(s.brep, {named("m_pFaces", RecordBuilder::ptrs(faces))});
  };
  const auto here = brep_of_faces();
  const auto moved = add_instance(t.b, s, translation(3, -4, 5), brep_of_faces());
  t.b.set(t.root, s.group, {named("m_subNodes", RecordBuilder::ptrs({here, moved}))});
  const DecodedRecord record = t.b.finish();

  const auto walk = [&](std::size_t split_from, std::uint64_t budget, std::uint64_t* used) {
    GrepBuild build;
    GraphicsWalkState state(record);
    state.split_faces_from = split_from;
    state.split_planar_faces_from = split_from;
    state.work_budget = budget;
    walk_gnode_tree(s.grep, record, 0, Transform::identity(), build, 0, state);
    if (used) *used = budget - state.work_budget;
    return build;
  };
  constexpr std::size_t kNever = std::numeric_limits<std::size_t>::max();
  std::uint64_t all_work = 0;
  const GrepBuild whole = walk(kNever, kGraphicsWorkPerRecord, &all_work);
  ASSERT_GT(all_work, 10u);
  ASSERT_EQ(whole.diagnostics.noted().faces_failed, 4u);
  ASSERT_EQ(whole.diagnostics.noted().repeated_nodes, 2u);
  ASSERT_EQ(whole.mesh.triangle_count(), 2u * 2u * kGoodFaces);
  for (const std::uint64_t budget :
       {kGraphicsWorkPerRecord, all_work, all_work - 1, all_work * 7 / 8, all_work / 2,
        all_work / 3, all_work / 5, std::uint64_t{5}, std::uint64_t{0}}) {
    std::uint64_t in_order_used = 0, split_used = 0;
    const GrepBuild in_order = walk(kNever, budget, &in_order_used);
    const GrepBuild split = walk(1, budget, &split_used);
    EXPECT_EQ(split, in_order) << "budget " << budget;
    EXPECT_EQ(split_used, in_order_used) << "budget " << budget;
    if (budget < all_work) {
      EXPECT_TRUE(in_order.diagnostics.noted().failures.contains("graphics work limit"))
          << "budget " << budget;
    }
  }
}

// Two bands of one cylinder bounded by the same four edges, the first on
// their side 0, the second on side 1 (backwards, u mirrored): each edge's
// points are read once for both faces, so the split and the faces in order
// fill and read the edges shared between them differently.
std::array<std::uint64_t, 2> add_cylinder_faces_sharing_edges(RecordBuilder& b,
                                                              const GraphicsSchema& s, double u0,
                                                              double span,
                                                              std::vector<std::uint64_t>& edges) {
  const auto surface =
      b.add(s.cylinder, {named("m_center", point(0, 0, 0)), named("m_xVec", point(1, 0, 0)),
                         named("m_yVec", point(0, 1, 0)), named("m_zVec", point(0, 0, 1)),
                         named("m_radius", num(2))});
  const std::array faces{b.reserve(), b.reserve()};
  const std::array loops{b.reserve(), b.reserve()};
  const double u1 = u0 + span;
  const std::vector<ParamPoint> poly{{u0, 0}, {u1, 0}, {u1, 3}, {u0, 3}};
  const auto item = [&](ParamPoint p) {
    return list({num(p[0]), num(p[1]), num(u0 + u1 - p[0]), num(p[1])});
  };
  std::vector<std::uint64_t> own;
  for (std::size_t i = 0; i < poly.size(); ++i) own.push_back(b.reserve());
  const std::size_t n = own.size();
  for (std::size_t i = 0; i < n; ++i) {
    const ParamPoint a = poly[i], c = poly[(i + 1) % n];
    std::vector<ArchiveValue> interior;
    if (a[1] == c[1])  // arcs carry their interior points
      for (int k = 1; k < 8; ++k) interior.push_back(item({a[0] + (c[0] - a[0]) * k / 8, a[1]}));
    b.set(own[i], s.edge,
          {named("m_pFace", list({RecordBuilder::ref(faces[0]), RecordBuilder::ref(faces[1])})),
           named("m_next", list({RecordBuilder::ref(own[(i + 1) % n]),
                                 RecordBuilder::ref(own[(i + n - 1) % n])})),
           named("m_firstAndLastEdgePnts", list({item(a), item(c)})),
           named("m_interiorEdgePnts", list(interior))});
  }
  edges.insert(edges.end(), own.begin(), own.end());
  for (int side = 0; side < 2; ++side) {
    b.set(loops[side], s.loop, {named("m_next", RecordBuilder::ref(own[0]))});
    b.set(faces[side], s.face,
          {face_info(), named("m_pSurf", RecordBuilder::ptr(surface, s.cylinder)),
           named("m_pFirstLoop", RecordBuilder::ptr(loops[side]))});
  }
  return faces;
}

// Curved bodies below the count that always splits mesh alike whether their
// faces split over the pool or run in order on one thread (as an open on one
// thread runs them): the edges two faces share read in order only, the edge
// pool filled otherwise, and a work budget that runs out part-way counted
// run by run.
TEST(GraphicsWalk, CurvedFacesSharingEdgesSplitAsTheyRunOnOneThread) {
  const auto s = graphics_schema();
  Tree t;
  std::vector<std::uint64_t> faces, edges;
  // More faces than one run takes, fewer than always split.
  const int pairs = static_cast<int>(kSplitFacesPerRun) / 2 + 6;
  ASSERT_LT(2u * pairs + 1, kSplitPlanarFacesFrom);
  ASSERT_GE(2u * pairs + 1, kSplitFacesFrom);
  for (int i = 0; i < pairs; ++i) {
    const auto pair =
        add_cylinder_faces_sharing_edges(t.b, s, 0.3 * i, 0.25 + 0.05 * (i % 4), edges);
    faces.insert(faces.end(), pair.begin(), pair.end());
  }
  faces.push_back(add_cylinder_face(t.b, s, 1, std::numbers::pi / 2));  // edges of its own
  const auto body = t.b.add(s.brep, {named("m_pFaces", RecordBuilder::ptrs(faces)),
                                     named("m_pEdges", RecordBuilder::ptrs(edges))});
  t.b.set(t.root, s.group, {named("m_subNodes", RecordBuilder::ptrs({body}))});
  const DecodedRecord record = t.b.finish();

  const auto walk = [&](bool split_curved, std::uint64_t budget, std::uint64_t& used) {
    GrepBuild build;
    GraphicsWalkState state(record);
    state.work_budget = budget;
    GrepClasses grep = s.grep;
    grep.split_curved_faces = split_curved;
    walk_gnode_tree(grep, record, 0, Transform::identity(), build, 0, state);
    used = budget - state.work_budget;
    return build;
  };
  std::uint64_t all_work = 0;
  const GrepBuild whole = walk(true, kGraphicsWorkPerRecord, all_work);
  ASSERT_GT(whole.mesh.triangle_count(), 0u);
  ASSERT_EQ(whole.diagnostics.noted().faces_failed, 0u);
  ASSERT_GT(all_work, 10u);
  for (const std::uint64_t budget : {kGraphicsWorkPerRecord, all_work, all_work - 1,
                                     all_work * 2 / 3, all_work / 3, std::uint64_t{3}}) {
    std::uint64_t split_used = 0, in_order_used = 0;
    const GrepBuild split = walk(true, budget, split_used);
    GrepBuild in_order;
    tbb::task_arena(1).execute([&] { in_order = walk(false, budget, in_order_used); });
    EXPECT_EQ(in_order, split) << "budget " << budget;
    EXPECT_EQ(in_order_used, split_used) << "budget " << budget;
    if (budget < all_work) {
      EXPECT_TRUE(split.diagnostics.noted().failures.contains("graphics work limit"))
          << "budget " << budget;
    }
  }
}

// A node of planar faces, below the count that splits them, runs its faces
// one after another but otherwise as a split node: the record stops holding
// curved faces there (those held before are drawn) and the build is the
// split's bit for bit, with the faces meshed at once or held, under a
// placement or not, and with a curved face beside the planar ones.
TEST(GraphicsWalk, PlanarFacesInOrderMeshAsTheSplitDoes) {
  const auto s = graphics_schema();
  constexpr double kQuarter = std::numbers::pi / 2;
  const auto planar = [&](RecordBuilder& b, int count) {
    std::vector<std::uint64_t> faces;
    for (int i = 0; i < count; ++i)
      faces.push_back(add_planar_face(b, s, {rectangle(i, 0, i + 1.5, 1 + i % 3)}));
    return faces;
  };
  const auto brep = [&](RecordBuilder& b, const std::vector<std::uint64_t>& faces) {
    return b.add(s.brep, {named("m_pFaces", RecordBuilder::ptrs(faces))});
  };
  struct Case {
    const char* name;
    std::function<std::vector<std::uint64_t>(RecordBuilder&)> nodes;
    std::size_t held;  // faces the record still holds when walked holding
  };
  const int enough = static_cast<int>(kSplitFacesFrom);
  const std::vector<Case> cases{
      {"planar faces after a held curved face",
       [&](RecordBuilder& b) {
         return std::vector{brep(b, {add_cylinder_face(b, s, 0, kQuarter)}),
                            brep(b, planar(b, enough))};
       },
       0},
      {"a curved face after the planar node",
       [&](RecordBuilder& b) {
         return std::vector{brep(b, planar(b, enough)),
                            brep(b, {add_cylinder_face(b, s, 0, kQuarter)})};
       },
       0},
      {"planar faces under a placement",
       [&](RecordBuilder& b) {
         return std::vector{add_instance(b, s, translation(3, -4, 5), brep(b, planar(b, enough)))};
       },
       0},
      {"fewer planar faces than split",
       [&](RecordBuilder& b) {
         return std::vector{brep(b, {add_cylinder_face(b, s, 0, kQuarter)}),
                            brep(b, planar(b, enough - 1))};
       },
       1},
      {"a curved face among planar ones",
       [&](RecordBuilder& b) {
         auto faces = planar(b, enough);
         faces.push_back(add_cylinder_face(b, s, 1, kQuarter));
         return std::vector{brep(b, faces)};
       },
       0},
  };
  for (const Case& c : cases) {
    Tree t;
    const auto nodes = c.nodes(t.b);
    t.b.set(t.root, s.group, {named("m_subNodes", RecordBuilder::ptrs(nodes))});
    const DecodedRecord record = t.b.finish();
    for (const bool hold : {false, true}) {
      const auto walk = [&](std::size_t split_planar_from, bool split_curved = true) {
        GrepBuild build;
        GraphicsWalkState state(record);
        state.split_planar_faces_from = split_planar_from;
        state.hold_curved = hold;
        GrepClasses grep = s.grep;
        grep.split_curved_faces = split_curved;
        walk_gnode_tree(grep, record, 0, Transform::identity(), build, 0, state);
        return build;
      };
      GrepBuild in_order = walk(kSplitPlanarFacesFrom);
      GrepBuild split = walk(1);
      // On one thread a node of fewer faces than always split runs them in
      // order, however curved its faces: it meshes, and stops holding, as
      // the split does.
      GrepBuild one_thread;
      tbb::task_arena(1).execute([&] { one_thread = walk(kSplitPlanarFacesFrom, false); });
      EXPECT_EQ(in_order.held.size(), hold ? c.held : 0) << c.name;
      EXPECT_EQ(split.held.size(), in_order.held.size()) << c.name;
      EXPECT_EQ(one_thread.held.size(), in_order.held.size()) << c.name;
      // Held faces hold their surfaces by pointer: compared once drawn.
      draw_held_faces(s.grep, in_order);
      draw_held_faces(s.grep, split);
      draw_held_faces(s.grep, one_thread);
      EXPECT_EQ(in_order, split) << c.name << (hold ? ", held" : "");
      EXPECT_EQ(one_thread, split)
          << c.name << (hold ? ", held, on one thread" : ", on one thread");
      EXPECT_GT(in_order.mesh.triangle_count(), 0u) << c.name;
    }
  }
}

// A thread keeps the room its faces are traced and triangulated in, and the
// mesh its records are drawn into, from one to the next: whatever ran on it
// before, a record meshes as it does on a thread of its own, and the build
// it keeps holds its mesh in room of its size alone.
TEST(GraphicsWalk, RecordsMeshAloneWhateverTheThreadMeshedBefore) {
  const auto s = graphics_schema();
  constexpr double kQuarter = std::numbers::pi / 2;
  struct Case {
    const char* name;
    std::function<std::vector<std::uint64_t>(RecordBuilder&)> faces;
  };
  // Its first loop traces, its second leads to no edge: refused part-way,
  // with a loop traced into the thread's room.
  const auto broken_loop_face = [&](RecordBuilder& b) {
    const auto face = add_planar_face(b, s, {rectangle(0, 0, 4, 4), rectangle(1, 1, 2, 2)});
    b.set(face + 2, s.loop, {named("m_next", av::Ref{999999})});  // the second loop
    return face;
  };
  const std::vector<Case> cases{
      {"a wall's box of quads",
       [&](RecordBuilder& b) {
         std::vector<std::uint64_t> faces;
         for (int i = 0; i < 8; ++i)
           faces.push_back(add_planar_face(b, s, {rectangle(i, 0, i + 3, 1 + i % 2)}));
         return faces;
       }},
      {"a face with two holes",
       [&](RecordBuilder& b) {
         return std::vector{add_planar_face(
             b, s, {rectangle(0, 0, 9, 5), rectangle(1, 1, 3, 3), rectangle(5, 1, 8, 4)})};
       }},
      {"a pentagon beside a triangle",
       [&](RecordBuilder& b) {
         return std::vector{add_planar_face(b, s, {{{0, 0}, {4, 0}, {5, 2}, {2, 4}, {-1, 2}}}),
                            add_planar_face(b, s, {{{0, 0}, {1, 0}, {0, 1}}})};
       }},
      {"curved bands",
       [&](RecordBuilder& b) {
         return std::vector{add_cylinder_face(b, s, 0, kQuarter),
                            add_cylinder_face(b, s, 1, 2 * kQuarter)};
       }},
      {"refused faces between drawn ones",
       [&](RecordBuilder& b) {
         return std::vector{add_planar_face(b, s, {rectangle(0, 0, 2, 2)}), broken_loop_face(b),
                            add_planar_face(b, s, {{{0, 0}, {1, 0}, {2, 0}}}),
                            add_planar_face(b, s, {rectangle(0, 0, 1, 7)})};
       }},
      {"a face of many points",
       [&](RecordBuilder& b) {
         std::vector<ParamPoint> ring;
         for (int i = 0; i < 400; ++i) {
           const double a = 2 * std::numbers::pi * i / 400;
           ring.push_back({10 * std::cos(a), 10 * std::sin(a)});
         }
         return std::vector{add_planar_face(b, s, {ring})};
       }},
  };
  // The record of the case's faces, or of its face `only` alone.
  const auto record_of = [&](const Case& c, std::optional<std::size_t> only, std::size_t* count) {
    Tree t;
    std::vector<std::uint64_t> faces = c.faces(t.b);
    if (count) *count = faces.size();
    if (only) faces = {faces[*only]};
    t.b.set(t.root, s.brep, {named("m_pFaces", RecordBuilder::ptrs(faces))});
    return t.b.finish();
  };
  const auto on_own_thread = [&](const DecodedRecord& record) {
    GrepBuild build;
    std::thread([&] { build = mesh_record_graphics(s.grep, record); }).join();
    return build;
  };
  std::vector<DecodedRecord> records;
  std::vector<GrepBuild> alone;
  for (const Case& c : cases) {
    std::size_t count = 0;
    records.push_back(record_of(c, std::nullopt, &count));
    alone.push_back(on_own_thread(records.back()));
    // Each face on a thread of its own, their meshes one after another: what
    // the faces drawn in turn on one thread must give.
    GeometryMesh faces_alone;
    for (std::size_t k = 0; k < count; ++k)
      faces_alone.append(on_own_thread(record_of(c, k, nullptr)).mesh);
    EXPECT_EQ(alone.back().mesh, faces_alone) << c.name;
  }
  ASSERT_EQ(alone[4].diagnostics.noted().failures.count("dangling edge"), 1u);
  // Every record after every other on one thread, both ways round: where
  // the thread keeps its face buffers from body to body, and where it keeps
  // only a small body's (a small file's walk), which the face of many
  // points outgrows and the others fit in.
  GrepClasses small_file = s.grep;
  small_file.keep_face_buffers = false;
  for (const GrepClasses* grep : std::array<const GrepClasses*, 2>{&s.grep, &small_file}) {
    const char* kept = grep->keep_face_buffers ? "buffers kept" : "a small body's kept";
    std::thread([&] {
      for (std::size_t before = 0; before < records.size(); ++before)
        for (std::size_t i = 0; i < records.size(); ++i) {
          (void)mesh_record_graphics(*grep, records[before]);
          const GrepBuild build = mesh_record_graphics(*grep, records[i]);
          EXPECT_EQ(build, alone[i])
              << cases[i].name << " after " << cases[before].name << ", " << kept;
          EXPECT_GT(build.diagnostics.triangles, 0u) << cases[i].name;
          EXPECT_EQ(build.mesh.positions.capacity(), build.mesh.positions.size()) << cases[i].name;
          EXPECT_EQ(build.mesh.normals.capacity(), build.mesh.normals.size()) << cases[i].name;
          EXPECT_EQ(build.mesh.indices.capacity(), build.mesh.indices.size()) << cases[i].name;
        }
    }).join();
  }
}

// Records kept one after another on one thread, given the lists of the
// records kept before them: each build is the one meshed on a thread of its
// own, in room of its size alone, and its normals and indices are an
// earlier record's exactly where they are the same bit for bit and still
// remembered, whatever the thread's room held before.
TEST(GraphicsWalk, RecordsKeptInTurnShareTheListsOfRecentOnesAlike) {
  const auto s = graphics_schema();
  constexpr std::optional<std::size_t> kOwn = std::nullopt;
  struct Case {
    const char* name;
    std::function<std::vector<std::uint64_t>(RecordBuilder&)> faces;
    std::optional<std::size_t> normals_of;  // the case whose normals it keeps
    std::optional<std::size_t> indices_of;
    // In place of faces, a group of this many one-triangle meshes: appended
    // one after another, their mesh ends below the room it grew, and the
    // thread's room is kept for the next record, whose mesh is copied out
    // of it (the faces' room is made to their size at once).
    int triangles = 0;
  };
  const auto box_at = [&](double x) {
    return [&s, x](RecordBuilder& b) {
      std::vector<std::uint64_t> faces;
      for (int i = 0; i < 8; ++i)
        faces.push_back(add_planar_face(b, s, {rectangle(x + i, 0, x + i + 3, 1 + i % 2)}));
      return faces;
    };
  };
  const auto ring_of = [&](int points) {
    return [&s, points](RecordBuilder& b) {
      std::vector<ParamPoint> ring;
      for (int i = 0; i < points; ++i) {
        const double a = 2 * std::numbers::pi * i / points;
        ring.push_back({10 * std::cos(a), 10 * std::sin(a)});
      }
      return std::vector{add_planar_face(b, s, {ring})};
    };
  };
  // Facing down by its flag, its normals negated; facing down by its axes,
  // computed so: the same normals but for the sign of their zeros.
  const auto down = [&](bool by_flag) {
    return [&s, by_flag](RecordBuilder& b) {
      constexpr PlaneAxes kSwapped{{{0, 0, 0}, {0, 1, 0}, {1, 0, 0}}};
      return std::vector{
          by_flag ? add_planar_face(b, s, {rectangle(0, 0, 2, 1)}, false)
                  : add_planar_face(b, s, {rectangle(0, 0, 1, 2)}, true, 0x80000, kSwapped)};
    };
  };
  const std::vector<Case> cases{
      {"a wall's box of quads", box_at(0), kOwn, kOwn},
      {"the box moved along", box_at(20), 0, 0},
      {"a face with two holes",
       [&](RecordBuilder& b) {
         return std::vector{add_planar_face(
             b, s, {rectangle(0, 0, 9, 5), rectangle(1, 1, 3, 3), rectangle(5, 1, 8, 4)})};
       },
       kOwn, kOwn},
      {"a face down by its flag", down(true), kOwn, kOwn},
      {"a face down by its axes", down(false), kOwn, kOwn},
      {"a face of more points than a thread keeps room for", ring_of(1000), kOwn, kOwn},
      {"those points again", ring_of(1000), kOwn, kOwn},
      {"a face of no loops",
       [&](RecordBuilder& b) { return std::vector{add_planar_face(b, s, {})}; }, kOwn, kOwn},
      {"a face refused part-way between drawn ones",
       [&](RecordBuilder& b) {
         const auto broken = add_planar_face(b, s, {rectangle(0, 0, 4, 4), rectangle(1, 1, 2, 2)});
         b.set(broken + 2, s.loop, {named("m_next", av::Ref{999999})});  // the second loop
         return std::vector{add_planar_face(b, s, {rectangle(0, 0, 2, 2)}), broken,
                            add_planar_face(b, s, {rectangle(5, 0, 6, 7)})};
       },
       kOwn, kOwn},
      {"the box after all of them", box_at(-7), 0, 0},
      {"three triangles grown past their size", nullptr, kOwn, kOwn, 3},
      {"a triangle below the room they left", nullptr, kOwn, kOwn, 1},
      {"three triangles copied from the room again", nullptr, 10, 10, 3},
  };
  std::vector<DecodedRecord> records;
  std::vector<GrepBuild> alone;
  for (const Case& c : cases) {
    Tree t;
    if (c.triangles > 0) {
      std::vector<std::uint64_t> meshes;
      for (int k = 0; k < c.triangles; ++k)
        meshes.push_back(add_poly_mesh(
            t.b, s, {{0, 0, double(k)}, {1, 0, double(k)}, {0, 1, double(k)}}, {{0, 1, 2}}));
      t.b.set(t.root, s.group, {named("m_subNodes", RecordBuilder::ptrs(meshes))});
    } else {
      const std::vector<std::uint64_t> faces = c.faces(t.b);
      t.b.set(t.root, s.brep, {named("m_pFaces", RecordBuilder::ptrs(faces))});
    }
    records.push_back(t.b.finish());
    std::thread([&] { alone.push_back(mesh_record_graphics(s.grep, records.back())); }).join();
  }
  ASSERT_EQ(alone[8].diagnostics.noted().failures.count("dangling edge"), 1u);
  EXPECT_TRUE(alone[7].mesh.empty());
  // Otherwise the two faces down would not tell bits from values.
  ASSERT_EQ(alone[3].mesh.normals, alone[4].mesh.normals);
  ASSERT_NE(std::memcmp(alone[3].mesh.normals.data(), alone[4].mesh.normals.data(),
                        alone[3].mesh.normals.size() * sizeof(float)),
            0);
  // After each record, so that what the thread's room held differs.
  for (std::size_t before = 0; before < records.size(); ++before) {
    SCOPED_TRACE(::testing::Message() << "after " << cases[before].name);
    std::thread([&] {
      (void)mesh_record_graphics(s.grep, records[before]);
      RecentMeshLists recent;
      std::vector<GrepBuild> kept;
      // The case whose record made each case's normals and indices.
      std::vector<std::size_t> normals_made, indices_made;
      for (std::size_t i = 0; i < records.size(); ++i) {
        const Case& c = cases[i];
        normals_made.push_back(c.normals_of ? normals_made[*c.normals_of] : i);
        indices_made.push_back(c.indices_of ? indices_made[*c.indices_of] : i);
        kept.push_back(mesh_record_graphics(s.grep, records[i], CurvedFaces::Refined, nullptr,
                                            nullptr, nullptr, &recent));
        const GeometryMesh& mesh = kept.back().mesh;
        EXPECT_EQ(kept.back(), alone[i]) << c.name;
        EXPECT_EQ(mesh.positions.capacity(), mesh.positions.size()) << c.name;
        EXPECT_EQ(mesh.normals.capacity(), mesh.normals.size()) << c.name;
        EXPECT_EQ(mesh.indices.capacity(), mesh.indices.size()) << c.name;
        for (std::size_t k = 0; k < i; ++k) {
          EXPECT_EQ(mesh.normals.shares_with(kept[k].mesh.normals),
                    !mesh.empty() && normals_made[k] == normals_made[i])
              << c.name << "'s normals with " << cases[k].name;
          EXPECT_EQ(mesh.indices.shares_with(kept[k].mesh.indices),
                    !mesh.empty() && indices_made[k] == indices_made[i])
              << c.name << "'s indices with " << cases[k].name;
        }
      }
      // The room the thread meshed the later records in is no list a kept
      // record holds: shared with one, the next record drew over it.
      for (std::size_t i = 0; i < records.size(); ++i)
        EXPECT_EQ(kept[i], alone[i]) << cases[i].name << ", after the records that followed";
    }).join();
  }
}

// What the quiet test noted of a record's nodes, as the walk asks it: a
// position noted says what was found there, any other (between the noted
// ones, past them, or noted only before the list was cleared for the next
// record) is untested, however far ahead the list made room and however
// many records were cleared since.
TEST(GraphicsWalk, NodeVisibilityTellsOnlyWhatWasNoted) {
  using Found = NodeVisibility::Found;
  struct Note {
    std::uint64_t position;
    bool visible;
  };
  struct Case {
    const char* what;
    std::vector<Note> before_clear;  // a record noted and cleared first
    std::vector<Note> notes;
    std::size_t clears = 1;  // of the records between, each noting nothing
  };
  const Case cases[] = {
      {"nothing noted", {}, {}},
      {"the root alone", {}, {{0, false}}},
      {"each next position", {}, {{0, true}, {1, false}, {2, true}, {3, true}}},
      {"positions apart", {}, {{3, false}, {70, true}, {71, false}, {500, true}}},
      {"noted again", {}, {{5, true}, {5, false}, {9, true}}},
      {"a far position first", {}, {{4000, false}, {2, true}}},
      {"after a larger record", {{1, true}, {2, false}, {300, true}}, {{1, false}}},
      {"after a record past the kept room", {{9000, true}}, {{8999, false}}},
      {"the first positions after a record past the kept room",
       {{6, true}, {9000, true}},
       {{5, false}}},
      {"past the first positions", {}, {{3, false}, {63, true}, {64, false}, {65, true}}},
      {"many records later", {{1, true}, {7, false}}, {{7, true}}, 1000},
      // Where a list's marks could come round to the record's again.
      {"as many records later as there are rounds", {{1, true}, {7, false}}, {{7, true}}, 63},
      {"one record more", {{1, true}, {7, false}}, {{2, true}}, 64},
      {"two more", {{1, true}, {7, false}}, {{2, true}}, 65},
      {"twice round", {{0, false}, {3, true}}, {{3, false}}, 128},
      // The same with the marks grown past those held in place.
      {"round on a grown list", {{1, true}, {300, false}}, {{2, true}}, 64},
      {"twice round on a grown list", {{1, true}, {300, false}}, {{300, true}}, 128},
      {"far round", {{0, false}, {3, true}}, {{3, false}}, (1 << 16) + 1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    NodeVisibility tested;
    for (const Note& n : c.before_clear) tested.note(n.position, n.visible);
    for (std::size_t i = 0; i < c.clears; ++i) tested.clear();
    std::map<std::uint64_t, Found> expected;
    for (const Note& n : c.notes) {
      tested.note(n.position, n.visible);
      expected[n.position] = n.visible ? Found::Visible : Found::Hidden;
    }
    for (std::uint64_t position = 0; position < 10'000; ++position) {
      const auto at = expected.find(position);
      ASSERT_EQ(tested.at(position), at == expected.end() ? Found::Untested : at->second)
          << "at " << position;
    }
  }
}

}  // namespace
}  // namespace quelmar
