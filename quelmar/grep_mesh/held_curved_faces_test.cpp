// Curved faces held unrefined by the geometry scan: a held build has
// geometry exactly when the build meshed at once does, draws to it bit for
// bit, and the finish draws the builds the model keeps and no others.

#include <cmath>
#include <cstdint>
#include <functional>
#include <memory>
#include <numbers>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "quelmar/grep_mesh/face_triangulation.hpp"
#include "quelmar/grep_mesh/geometry_scan.hpp"
#include "quelmar/grep_mesh/graphics_walk.hpp"
#include "quelmar/grep_mesh/grep_mesh_test_support.hpp"

namespace quelmar {
namespace {

using namespace quelmar::testing;

// A quarter turn in radians, the sweep of the cylinder faces below except the one that is meant to
// be refused.
constexpr double kQuarter = std::numbers::pi / 2;

// Puts the faces under one brep node and returns its position, for use as a child or as the target
// of an instance.
std::uint64_t brep_of(RecordBuilder& b, const GraphicsSchema& s,
                      const std::vector<std::uint64_t>& faces) {
  return b.add(s.brep, {named("m_pFaces", RecordBuilder::ptrs(faces))});
}

// A mesh node of one triangle at height `z`. It comes with its facets, so there is nothing to
// hold, and between curved faces it shows whether the drawing order is kept.
std::uint64_t one_facet(RecordBuilder& b, const GraphicsSchema& s, double z) {
  const auto topology = b.add(
      s.topology, {named("m_pointsArr", list({point(0, 0, z), point(1, 0, z), point(0, 1, z)})),
                   named("m_facetsArr", list({list({num(0), num(1), num(2)})}))});
  return b.add(s.poly_mesh, {named("m_materialID", integer(9)),
                             named("m_pFacetedTopology", RecordBuilder::ptr(topology))});
}

// Mirrors in x and then moves by `x`: with 2, a point at x = 0.5 lands at 1.5. The determinant is
// -1, so the triangles' winding is put to the test as well as their position.
ArchiveValue mirror_in_x(double x) {
  return obj({named("m_3x3", list({num(-1), num(0), num(0), num(0), num(1), num(0), num(0), num(0),
                                   num(1)})),
              named("m_or", point(x, 0, 0))});
}

// The record a case builds: its root's children, made in `b` (the root is
// position 0).
using RecordShape =
    std::function<std::vector<std::uint64_t>(RecordBuilder&, const GraphicsSchema&)>;

// The root is reserved before the children are made, so that it gets position 0, and is filled in
// once their positions are known.
DecodedRecord record_of(const GraphicsSchema& s, const RecordShape& shape) {
  RecordBuilder b;
  const auto root = b.reserve();
  const std::vector<std::uint64_t> children = shape(b, s);
  b.set(root, s.group, {named("m_subNodes", RecordBuilder::ptrs(children))});
  return b.finish();
}

TEST(HeldCurvedFaces, DrawAsTheFacesMeshedAtOnce) {
  const auto s = graphics_schema();
  struct Case {
    const char* name;
    RecordShape shape;
    std::size_t held;  // faces left held by the walk
  };
  // Zero held faces has several causes here: no curved face at all, a limit that makes the walk
  // draw what it held, or a face that fails. The comparison after the cases is the same for each.
  const std::vector<Case> cases{
      {"planar faces only",
       [](RecordBuilder& b, const GraphicsSchema& s) {
         return std::vector{brep_of(b, s,
                                    {add_planar_face(b, s, {rectangle(0, 0, 2, 1)}),
                                     add_planar_face(b, s, {rectangle(3, 0, 4, 1)})})};
       },
       0},
      {"one curved face",
       [](RecordBuilder& b, const GraphicsSchema& s) {
         return std::vector{brep_of(b, s, {add_cylinder_face(b, s, 0, kQuarter)})};
       },
       1},
      {"curved faces between planar faces and a faceted mesh",
       [](RecordBuilder& b, const GraphicsSchema& s) {
         // The facet and the neighbouring planar faces are drawn at once while the curved ones
         // wait, so the finished mesh matches only if each held face goes back to its own place
         // between them.
         return std::vector{brep_of(b, s,
                                    {add_planar_face(b, s, {rectangle(0, 0, 2, 1)}),
                                     add_cylinder_face(b, s, 0, kQuarter)}),
                            one_facet(b, s, 5),
                            brep_of(b, s,
                                    {add_cylinder_face(b, s, -kQuarter / 2, kQuarter),
                                     add_planar_face(b, s, {rectangle(3, 0, 4, 1)})})};
       },
       2},
      {"curved faces under a placement and a mirror",
       [](RecordBuilder& b, const GraphicsSchema& s) {
         // A held face has to carry its placement with it, since it is drawn after the walk has
         // left the instance. The planar face after the mirrored one is placed during the walk.
         const auto moved = brep_of(b, s, {add_cylinder_face(b, s, 1, kQuarter)});
         const auto mirrored = brep_of(b, s,
                                       {add_cylinder_face(b, s, 0, kQuarter),
                                        add_planar_face(b, s, {rectangle(0, 0, 2, 1)})});
         return std::vector{add_instance(b, s, translation(3, -4, 5), moved),
                            add_instance(b, s, mirror_in_x(2), mirrored)};
       },
       2},
      {"more curved faces than a record holds",
       [](RecordBuilder& b, const GraphicsSchema& s) {
         // The loop runs to the limit inclusive, one curved face more than may be held. The
         // expected count is 0 and not the limit: going past it draws the faces already held too.
         std::vector<std::uint64_t> nodes;
         for (int i = 0; i <= static_cast<int>(kMostHeldCurvedFaces); ++i) {
           nodes.push_back(brep_of(b, s, {add_cylinder_face(b, s, i, kQuarter)}));
           nodes.push_back(one_facet(b, s, i));
         }
         return nodes;
       },
       0},
      {"a held face before a node that splits its faces",
       [](RecordBuilder& b, const GraphicsSchema& s) {
         // A node with `kSplitFacesFrom` faces is enough to be split. The face held before it must
         // then be drawn first, which leaves none held.
         std::vector<std::uint64_t> many;
         for (std::size_t i = 0; i < kSplitFacesFrom; ++i)
           many.push_back(add_cylinder_face(b, s, static_cast<double>(i), kQuarter));
         return std::vector{brep_of(b, s, {add_cylinder_face(b, s, -1, kQuarter)}),
                            brep_of(b, s, many)};
       },
       0},
      {"a curved face its loops refuse",
       [](RecordBuilder& b, const GraphicsSchema& s) {
         // A sweep of zero encloses no area. The face must fail during the walk, not be held and
         // fail later, or the held build would claim geometry that the other lacks.
         return std::vector{brep_of(b, s, {add_cylinder_face(b, s, 0, 0)})};
       },
       0},
      {"nothing",
       [](RecordBuilder&, const GraphicsSchema&) { return std::vector<std::uint64_t>{}; }, 0},
  };
  for (const Case& c : cases) {
    const DecodedRecord record = record_of(s, c.shape);
    // The same record is meshed both ways, and the build drawn in full is the measure for the held
    // one.
    const GrepBuild at_once = mesh_record_graphics(s.grep, record);
    GrepBuild held = mesh_record_graphics(s.grep, record, CurvedFaces::Held);
    EXPECT_EQ(held.held.size(), c.held) << c.name;
    EXPECT_EQ(has_geometry(held), has_geometry(at_once)) << c.name;
    EXPECT_EQ(held.instances, at_once.instances) << c.name;
    EXPECT_EQ(held.diagnostics.noted().faces_failed, at_once.diagnostics.noted().faces_failed)
        << c.name;
    if (c.held != 0) {
      // A held face counts the triangles its loops gave, and refining adds more, so the count must
      // be lower until the faces are drawn.
      EXPECT_LT(held.diagnostics.triangles, at_once.diagnostics.triangles) << c.name;
    }
    // Works on the build in place: the held list is emptied, and the build as a whole must then
    // equal the one meshed at once.
    draw_held_faces(s.grep, held);
    EXPECT_TRUE(held.held.empty()) << c.name;
    EXPECT_EQ(held, at_once) << c.name;
  }
}

// A surface that places the corners of a face but not a midpoint between
// them (a cylinder whose axes coincide, of a radius near the largest
// double: x is r·(cos u + sin u), near 0 at the corners and past the
// largest double halfway between, while their chord stays finite): the
// refinement keeps the coarser triangles there instead of taking a vertex
// at infinity, which would refuse a face that was held as drawable.
TEST(HeldCurvedFaces, RefinementTakesNoMidpointTheSurfaceCannotPlace) {
  // With both axes along x, the angles -45 and 135 degrees give cos u + sin u = 0. Halfway, at 45
  // degrees, the sum is about 1.414, and 1.414 times 1.7e308 is about 2.4e308, above the largest
  // double of about 1.8e308.
  const BrepSurface overflowing =
      surface::Cylinder{{0, 0, 0}, {1, 0, 0}, {1, 0, 0}, {0, 0, 1}, 1.7e308};
  const double u0 = -kQuarter / 2, u1 = 3 * kQuarter / 2;
  std::vector<ParamPoint> points{{u0, 0}, {u1, 0}, {u1, 1}, {u0, 1}};
  std::vector<Vec3> lifted;
  for (const auto& p : points) lifted.push_back(eval_surface_point(overflowing, p[0], p[1]));
  for (const Vec3& p : lifted) ASSERT_TRUE(std::isfinite(p[0]) && std::isfinite(p[2]));
  ASSERT_FALSE(std::isfinite(eval_surface_point(overflowing, (u0 + u1) / 2, 0)[0]));
  // No distance is smaller than zero or -1, so with these tolerances closeness to the surface
  // cannot be what ends the refinement, and the finite check has to hold by itself.
  for (const double tolerance : {1e-3, 0.0, -1.0}) {
    // Fresh copies each round, as the call changes all three lists.
    std::vector<ParamPoint> refined = points;
    std::vector<Vec3> on_surface = lifted;
    std::vector<std::uint32_t> indices{0, 1, 2, 0, 2, 3};
    refine_curved_triangulation(overflowing, refined, on_surface, indices, {}, tolerance);
    // Parameters and positions are paired by index, so a midpoint that is turned down must be left
    // out of both.
    ASSERT_EQ(refined.size(), on_surface.size()) << tolerance;
    for (const Vec3& p : on_surface)
      EXPECT_TRUE(std::isfinite(p[0]) && std::isfinite(p[1]) && std::isfinite(p[2])) << tolerance;
    // The triangles around a refused midpoint stay, coarse as they are, instead of being dropped.
    EXPECT_FALSE(indices.empty()) << tolerance;
  }
}

// The finish draws in full what the model may place (the placed elements
// and the symbols their instances place) and lets the rest go unrefined.
TEST(HeldCurvedFaces, TheFinishDrawsWhatTheModelPlacesAlone) {
  const auto s = graphics_schema();
  constexpr std::int64_t kPlaced = 10, kOwned = 20, kSymbol = 30;
  const auto curved_record = [&](double u0, bool places_symbol) {
    return record_of(s, [&](RecordBuilder& b, const GraphicsSchema& s) {
      std::vector<std::uint64_t> nodes{brep_of(b, s, {add_cylinder_face(b, s, u0, kQuarter)})};
      // The instance has no node in this record and names the symbol by its id, so the symbol's
      // mesh comes from another build in the scan.
      if (places_symbol) nodes.push_back(add_instance(b, s, translation(0, 0, 7), {}, kSymbol));
      return nodes;
    });
  };
  const DecodedRecord placed = curved_record(0, true), owned = curved_record(1, false),
                      symbol = curved_record(2, false);
  auto scan = GeometryScan::create(s.grep.table);
  ASSERT_TRUE(scan);
  scan->graphics.emplace(kPlaced, mesh_record_graphics(s.grep, placed, CurvedFaces::Held));
  scan->graphics.emplace(kOwned, mesh_record_graphics(s.grep, owned, CurvedFaces::Held));
  scan->graphics.emplace(kSymbol, mesh_record_graphics(s.grep, symbol, CurvedFaces::Held));
  // Marks the element as left out of the model, although its build is in the scan like the others.
  scan->owned_or_demolished.emplace(kOwned, LeftOutReason::Family);
  ASSERT_TRUE(scan->graphics.contains(kOwned));
  // Read before the finish, which consumes the scan.
  const std::uint64_t owned_unrefined = scan->graphics.find(kOwned)->diagnostics.triangles;
  const ModelGeometry model = std::move(*scan).finish();

  const GrepBuild placed_at_once = mesh_record_graphics(s.grep, placed);
  const GrepBuild symbol_at_once = mesh_record_graphics(s.grep, symbol);
  ASSERT_TRUE(model.instances.contains(kPlaced));
  EXPECT_FALSE(model.instances.contains(kOwned));
  // Gathered in instance order: the element's own mesh, then the symbol's. The latter equals the
  // symbol meshed alone, so the shift by 7 in z is not in its vertices.
  std::vector<GeometryMesh> placed_meshes;
  for (const MeshInstance& instance : model.instances.at(kPlaced))
    placed_meshes.push_back(model.meshes.at(instance.mesh_index));
  EXPECT_EQ(placed_meshes, (std::vector{placed_at_once.mesh, symbol_at_once.mesh}));
  // The owned element's triangles are counted as its loops gave them.
  EXPECT_EQ(model.diagnostics.triangles, placed_at_once.diagnostics.triangles +
                                             symbol_at_once.diagnostics.triangles +
                                             owned_unrefined);
  // Shows that the sum above can tell the cases apart: refined, the owned element would have added
  // more triangles.
  EXPECT_LT(owned_unrefined, mesh_record_graphics(s.grep, owned).diagnostics.triangles);
}

}  // namespace
}  // namespace quelmar
