/*
 * Checks what encode_faceted_topology makes of a triangle request: how many topology objects,
 * their points, normals and edge flags, the box, and which meshes it refuses. The helpers read
 * fields straight out of an encoded mesh, so a test has to assert success before it uses them.
 * Requests come from shared cube and strip builders or from two_triangles, and are then altered in
 * place to set up one situation at a time.
 */
#include "quelmar/direct_shape/faceted_topology.hpp"

#include <cmath>
#include <limits>

#include <gtest/gtest.h>

#include "quelmar/direct_shape/direct_shape_test_support.hpp"

namespace quelmar {
namespace {

const Object& topology(const FacetedMesh& mesh, std::size_t i) {
  return *mesh.topologies.at(i).get_if<av::Obj>();
}

// The field must exist and hold a list, since neither pointer is checked. The items are returned
// by reference into the object.
const ListItems& list_field(const Object& o, std::string_view name) {
  return o.field(name)->get_if<av::List>()->items;
}

// Reads the first object only, enough for meshes of up to 21845 facets. A value of 7 means that
// all three edges show.
std::vector<std::int64_t> edge_flags(const FacetedMesh& mesh) {
  std::vector<std::int64_t> out;
  for (const ArchiveValue& v : list_field(topology(mesh, 0), "m_edgeVisFlagsArr"))
    out.push_back(v.get_if<av::Int>()->value);
  return out;
}

std::vector<std::int64_t> facet(const Object& o, std::size_t f) {
  std::vector<std::int64_t> out;
  for (const ArchiveValue& v : list_field(o, "m_facetsArr").at(f).get_if<av::List>()->items)
    out.push_back(v.get_if<av::Int>()->value);
  return out;
}

// The shared edge is edge 1 of the first triangle and edge 0 of the second in either direction, so
// hiding it turns 7 into 5 (bit 1 cleared) and 6 (bit 0 cleared). The point d decides whether the
// two lie in one plane.
DirectShapeRequest two_triangles(std::array<float, 3> d, bool same_direction = false) {
  // (a, b, c) and (c, b, d) share b–c in opposite directions.
  DirectShapeRequest r;
  r.name = "pair";
  r.vertices = {{0, 0, 0}, {1, 0, 0}, {0, 1, 0}, d};
  r.triangles = {{0, 1, 2},
                 same_direction ? std::array<std::uint32_t, 3>{1, 2, 3}
                                : std::array<std::uint32_t, 3>{2, 1, 3}};
  return r;
}

TEST(FacetedTopology, SplitsIntoObjectsOf21845FacetsWithSixteenBitIndices) {
  DS_SCHEMA_OR_SKIP(schema, 2023);
  auto one = encode_faceted_topology(schema, testing::strip_request(21845));
  ASSERT_TRUE(one) << one.error().text();
  ASSERT_EQ(one->topologies.size(), 1u);
  // Three unshared corners per facet give 3 * 21845 = 65535 points; one more facet would need
  // indices up to 65537, beyond sixteen bits.
  EXPECT_EQ(list_field(topology(*one, 0), "m_pointsArr").size(), 65535u);
  // Facet 10923 starts at point 3 * 10923 = 32769, which reads as 32769 - 65536 = -32767 in signed
  // sixteen bits.
  EXPECT_EQ(facet(topology(*one, 0), 10923), (std::vector<std::int64_t>{-32767, -32766, -32765}));
  EXPECT_EQ(facet(topology(*one, 0), 21844), (std::vector<std::int64_t>{-4, -3, -2}));

  auto two = encode_faceted_topology(schema, testing::strip_request(21846));
  ASSERT_TRUE(two);
  ASSERT_EQ(two->topologies.size(), 2u);
  EXPECT_EQ(list_field(topology(*two, 1), "m_facetsArr").size(), 1u);
  // Indices count from the start of their own object, so the second one begins again at 0.
  EXPECT_EQ(facet(topology(*two, 1), 0), (std::vector<std::int64_t>{0, 1, 2}));
  // The second object's point is the first corner of triangle 21845.
  EXPECT_EQ(list_field(topology(*two, 1), "m_pointsArr").at(0),
            ArchiveValue(av::List{{av::F32{21845}, av::F32{0}, av::F32{0}}}));
}

TEST(FacetedTopology, StoresCornersUnsharedWithTheFacetsUnitNormal) {
  DS_SCHEMA_OR_SKIP(schema, 2023);
  auto mesh = encode_faceted_topology(schema, testing::cube_request());
  ASSERT_TRUE(mesh);
  const Object& t = topology(*mesh, 0);
  // Twelve triangles with three corners each give 36 points, although the cube has only 8
  // vertices.
  EXPECT_EQ(list_field(t, "m_pointsArr").size(), 36u);
  EXPECT_EQ(list_field(t, "m_normalsArr").size(), 36u);
  EXPECT_EQ(testing::int_field(t, "m_normalsFlag"), 2);
  // Facet 0 is (0, 2, 1) of the bottom face: its normal points down.
  EXPECT_EQ(list_field(t, "m_normalsArr").at(1),
            ArchiveValue(av::List{{av::F32{0}, av::F32{0}, av::F32{-1}}}));
  EXPECT_EQ(list_field(t, "m_pointsArr").at(1),
            ArchiveValue(av::List{{av::F32{1}, av::F32{1}, av::F32{0}}}));
  // Every face of a closed cube hides its diagonal only.
  for (const std::int64_t flags : edge_flags(*mesh)) EXPECT_NE(flags, 7);
  EXPECT_EQ(mesh->bbox_min, (std::array<double, 3>{0, 0, 0}));
  EXPECT_EQ(mesh->bbox_max, (std::array<double, 3>{1, 1, 1}));
}

TEST(FacetedTopology, HidesOnlyEdgesBetweenCoplanarFacetsRunningThemOppositeWays) {
  DS_SCHEMA_OR_SKIP(schema, 2023);
  struct Case {
    const char* what;
    DirectShapeRequest request;
    std::vector<std::int64_t> flags;
  };
  // The third facet runs b–c as well. Only an edge with exactly two uses can be hidden, so even
  // the coplanar pair keeps it visible.
  DirectShapeRequest three = two_triangles({1, 1, 0});
  three.vertices.push_back({1, 1, 1});
  three.triangles.push_back({1, 2, 4});
  // The second facet reaches c = (0, 1, 0) through a copy written with -0.
  DirectShapeRequest signed_zero = two_triangles({1, 1, 0});
  signed_zero.vertices.push_back({-0.0f, 1, -0.0f});
  signed_zero.triangles[1] = {4, 1, 3};
  DirectShapeRequest last_bit = two_triangles({1, 1, 0});
  // The smallest float above 0 has other bits than 0, so the two edges get different keys and are
  // not paired: no tolerance applies.
  last_bit.vertices.push_back({std::nextafter(0.0f, 1.0f), 1, 0});
  last_bit.triangles[1] = {4, 1, 3};
  const std::vector<Case> cases = {
      {"coplanar, opposite directions", two_triangles({1, 1, 0}), {5, 6}},
      {"folded by 90 degrees", two_triangles({0, 0, 1}), {7, 7}},
      {"coplanar, same direction", two_triangles({1, 1, 0}, true), {7, 7}},
      {"shared by three facets", three, {7, 7, 7}},
      {"end points equal but for the sign of zero", signed_zero, {5, 6}},
      {"end points a last bit apart", last_bit, {7, 7}},
  };
  for (const Case& c : cases) {
    auto mesh = encode_faceted_topology(schema, c.request);
    ASSERT_TRUE(mesh) << c.what << ": " << mesh.error().text();
    EXPECT_EQ(edge_flags(*mesh), c.flags) << c.what;
  }
}

TEST(FacetedTopology, RefusesBadMeshesWithoutRepairingThem) {
  DS_SCHEMA_OR_SKIP(schema, 2023);
  const float nan = std::numeric_limits<float>::quiet_NaN();
  const float inf = std::numeric_limits<float>::infinity();
  struct Case {
    const char* what;
    DirectShapeRequest request;
    std::string message;
  };
  auto with = [](auto change) {
    DirectShapeRequest r = testing::cube_request();
    change(r);
    return r;
  };
  const std::vector<Case> cases = {
      {"no triangles", with([](auto& r) { r.triangles.clear(); }), "empty mesh: cube"},
      {"index equal to the vertex count", with([](auto& r) { r.triangles[3][1] = 8; }),
       "invalid DirectShape vertex"},
      {"largest index", with([](auto& r) { r.triangles[0][2] = 0xFFFFFFFF; }),
       "invalid DirectShape vertex"},
      {"used NaN vertex", with([&](auto& r) { r.vertices[5][1] = nan; }),
       "invalid DirectShape vertex"},
      {"used infinite vertex", with([&](auto& r) { r.vertices[6][2] = -inf; }),
       "invalid DirectShape vertex"},
      {"two equal corners", with([](auto& r) {
         r.triangles[4] = {0, 1, 1};
       }),
       "degenerate DirectShape triangle"},
      {"collinear corners", with([](auto& r) {
         // The appended vertex gets index 8, which is now in range, so the triangle passes the
         // index check and is refused for its shape.
         r.vertices.push_back({2, 0, 0});
         r.triangles[4] = {0, 1, 8};
       }),
       "degenerate DirectShape triangle"},
      {"beyond the element limit",
       with([](auto& r) { r.triangles.resize(kMaxDirectShapeTriangles + 1, r.triangles[0]); }),
       "DirectShape mesh cube has 262145 triangles, more than the 262144 one element may hold"},
  };
  for (const Case& c : cases) {
    auto mesh = encode_faceted_topology(schema, c.request);
    ASSERT_FALSE(mesh) << c.what;
    EXPECT_EQ(mesh.error(), RvtError::malformed(c.message)) << c.what;
  }
}

// The objects of a large mesh are built apart; the refusal reported is still
// the one of the first bad triangle, whichever object holds it, and the box
// spans every object.
TEST(FacetedTopology, ReportsTheFirstBadTriangleAcrossObjectsAndBoxesThemAll) {
  DS_SCHEMA_OR_SKIP(schema, 2023);
  // 3 * 21845 = 65535 triangles fill three objects; triangles 21845 and 43690 open the second and
  // the third.
  constexpr std::size_t kCount = 3 * kFacetsPerTopology;
  const auto bad_vertex = [](DirectShapeRequest& r, std::size_t t) {
    r.triangles[t][1] = 0xFFFFFFFF;
  };
  // Repeats a corner, which gives another message than bad_vertex and so shows which of two faults
  // was reported.
  const auto degenerate = [](DirectShapeRequest& r, std::size_t t) {
    r.triangles[t][2] = r.triangles[t][0];
  };
  struct Case {
    const char* what;
    // Function pointers suffice because the lambdas capture nothing. Where a case has two faults,
    // the later triangle is listed first, so the order of injection cannot pass for the order of
    // triangles.
    std::vector<std::pair<std::size_t, void (*)(DirectShapeRequest&, std::size_t)>> faults;
    std::string message;
  };
  const std::vector<Case> cases = {
      {"second object before third",
       {{kCount - 1, degenerate}, {kFacetsPerTopology, bad_vertex}},
       "invalid DirectShape vertex"},
      {"first object before second",
       {{kFacetsPerTopology + 7, bad_vertex}, {3, degenerate}},
       "degenerate DirectShape triangle"},
      {"last triangle alone", {{kCount - 1, bad_vertex}}, "invalid DirectShape vertex"},
  };
  for (const Case& c : cases) {
    DirectShapeRequest r = testing::strip_request(kCount);
    for (const auto& [t, fault] : c.faults) fault(r, t);
    auto mesh = encode_faceted_topology(schema, r);
    ASSERT_FALSE(mesh) << c.what;
    EXPECT_EQ(mesh.error(), RvtError::malformed(c.message)) << c.what;
  }
  auto whole = encode_faceted_topology(schema, testing::strip_request(kCount));
  ASSERT_TRUE(whole) << whole.error().text();
  EXPECT_EQ(whole->topologies.size(), 3u);
  EXPECT_EQ(whole->bbox_min, (std::array<double, 3>{0, 0, 0}));
  // Triangle t of the strip starts at x = t, and the last one reaches 65534 + 0.5. The braces
  // accept kCount - 1 only because it is a constant that a double holds exactly.
  EXPECT_EQ(whole->bbox_max, (std::array<double, 3>{double{kCount - 1} + 0.5, 1, 0}));
}

TEST(FacetedTopology, IgnoresUnusedVerticesAndKeepsTheBoxExact) {
  DS_SCHEMA_OR_SKIP(schema, 2023);
  DirectShapeRequest r = testing::cube_request();
  // No triangle uses this vertex, so its NaN must not refuse the mesh and its 1e30 must not
  // stretch the box.
  r.vertices.push_back({std::numeric_limits<float>::quiet_NaN(), 1e30f, -1e30f});
  const float odd = 0.1f;
  // These values have no short binary form, so rounding on the way to the box would show. 1 + odd
  // is still a float, and widening it to double loses nothing.
  r.vertices[6] = {1 + odd, 1.0000001f, 3.3333333f};
  auto mesh = encode_faceted_topology(schema, r);
  ASSERT_TRUE(mesh) << mesh.error().text();
  EXPECT_EQ(mesh->bbox_max,
            (std::array<double, 3>{double{1 + odd}, double{1.0000001f}, double{3.3333333f}}));
  EXPECT_EQ(mesh->bbox_min, (std::array<double, 3>{0, 0, 0}));
}

TEST(FacetedTopology, RefusesATableWithoutTheTopologyClass) {
  DS_SCHEMA_OR_SKIP(schema, 2023);
  ClassTable renamed = schema.classes();
  // A tag minus kFirstClassTag is the position in the class list. Renaming the entry leaves its
  // tag and the other classes alone, so only the lookup by name fails.
  renamed.classes[*renamed.tag_of("FacetedTopology8") - kFirstClassTag].name = "FacetedTopology9";
  const DirectShapeSchema other{&renamed, schema.id_width};
  EXPECT_EQ(encode_faceted_topology(other, testing::cube_request()).error().text(),
            "missing DirectShape schema class FacetedTopology8");
}

}  // namespace
}  // namespace quelmar
