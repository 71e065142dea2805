// The topology bytes written straight from a mesh against the objects
// built and encoded: the same bytes, object count and box, or the same
// refusal, on the layouts of real releases and on layouts changed so that
// the direct writer must not apply.

#include "quelmar/direct_shape/faceted_topology_bytes.hpp"

#include <cmath>
#include <limits>
#include <string>

#include <gtest/gtest.h>

#include "quelmar/direct_shape/direct_shape_test_support.hpp"
#include "quelmar/direct_shape/faceted_topology.hpp"

namespace quelmar {
namespace {

// The same result both ways; the bytes when both give some.
void expect_same_as_objects(const DirectShapeSchema& schema, const DirectShapeRequest& request,
                            const std::string& what) {
  SCOPED_TRACE(what);
  const auto direct = encode_faceted_topology_bytes(schema, request);
  const auto mesh = encode_faceted_topology(schema, request);
  const auto objects = mesh ? encode_objects(schema.classes(), mesh->topologies)
                            : RvtResult<EncodedObjects>(fail(mesh.error()));
  ASSERT_EQ(direct.has_value(), objects.has_value())
      << (direct ? objects.error().display() : direct.error().display());
  if (!direct) {
    EXPECT_EQ(direct.error(), objects.error());
    return;
  }
  EXPECT_EQ(direct->topologies.count, objects->count);
  EXPECT_TRUE(direct->topologies.bytes == objects->bytes)
      << direct->topologies.bytes.size() << " against " << objects->bytes.size() << " bytes";
  EXPECT_EQ(direct->bbox_min, mesh->bbox_min);
  EXPECT_EQ(direct->bbox_max, mesh->bbox_max);
}

// Coplanar neighbours (hidden edges), folds, odd coordinates and negative
// zeros, in one and in several objects (indices past 32767 stored
// negative).
std::vector<std::pair<std::string, DirectShapeRequest>> meshes() {
  std::vector<std::pair<std::string, DirectShapeRequest>> out;
  out.emplace_back("cube", testing::cube_request());
  DirectShapeRequest odd = testing::cube_request();
  odd.vertices[6] = {1.1f, 1.0000001f, 3.3333333f};
  odd.vertices[0] = {-0.0f, 0, -0.0f};
  odd.vertices.push_back({std::numeric_limits<float>::quiet_NaN(), 0, 0});  // unused
  out.emplace_back("odd coordinates", odd);
  out.emplace_back("one full object", testing::strip_request(kFacetsPerTopology));
  out.emplace_back("one facet past an object", testing::strip_request(kFacetsPerTopology + 1));
  // A strip whose triangles share edges pairwise: a plane of hidden edges.
  DirectShapeRequest sheet;
  sheet.name = "sheet";
  sheet.category = -2000151;
  constexpr std::uint32_t kColumns = 200, kRows = 120;
  for (std::uint32_t y = 0; y <= kRows; ++y)
    for (std::uint32_t x = 0; x <= kColumns; ++x)
      sheet.vertices.push_back({static_cast<float>(x) * 0.3f, static_cast<float>(y) * 0.7f, 2});
  for (std::uint32_t y = 0; y < kRows; ++y)
    for (std::uint32_t x = 0; x < kColumns; ++x) {
      const std::uint32_t a = y * (kColumns + 1) + x, b = a + 1, c = a + kColumns + 1, d = c + 1;
      sheet.triangles.push_back({a, b, d});
      sheet.triangles.push_back({a, d, c});
    }
  out.emplace_back("sheet over two objects", sheet);
  return out;
}

TEST(FacetedTopologyBytes, EqualTheObjectsEncodedOnTheLayoutsOfRealReleases) {
  bool any = false;
  for (const int year : {2019, 2021, 2023, 2024, 2026}) {
    const auto schema = testing::corpus_schema(year);
    if (!schema) continue;
    any = true;
    EXPECT_TRUE(writes_topology_directly(schema->classes())) << year;
    for (const auto& [what, request] : meshes())
      expect_same_as_objects(*schema, request, std::to_string(year) + ": " + what);
  }
  if (!any) GTEST_SKIP() << "no project of those years in the corpus";
}

TEST(FacetedTopologyBytes, RefuseAsTheObjectsDo) {
  DS_SCHEMA_OR_SKIP(schema, 2023);
  auto with = [](auto change) {
    DirectShapeRequest r = testing::strip_request(2 * kFacetsPerTopology + 5);
    change(r);
    return r;
  };
  const std::pair<const char*, DirectShapeRequest> cases[] = {
      {"no triangles", with([](auto& r) { r.triangles.clear(); })},
      {"too many triangles",
       with([](auto& r) { r.triangles.resize(kMaxDirectShapeTriangles + 1, r.triangles[0]); })},
      {"an index past the vertices in the last object",
       with([](auto& r) { r.triangles.back()[1] = 0xFFFFFFFF; })},
      {"a NaN corner in the second object, a degenerate facet in the third", with([](auto& r) {
         r.vertices[r.triangles[kFacetsPerTopology + 3][0]][2] =
             std::numeric_limits<float>::quiet_NaN();
         r.triangles[2 * kFacetsPerTopology][2] = r.triangles[2 * kFacetsPerTopology][0];
       })},
  };
  for (const auto& [what, request] : cases) {
    expect_same_as_objects(schema, request, what);
    EXPECT_FALSE(encode_faceted_topology_bytes(schema, request)) << what;
  }
}

// The innermost definition of a field of "FacetedTopology8" or its bases
// (a list's item numbers), to change its stored type.
FieldDef* innermost(ClassTable& table, std::string_view field) {
  for (const std::uint16_t tag : table.ancestry(*table.tag_of("FacetedTopology8")))
    for (FieldDef& f : table.classes[tag - kFirstClassTag].fields)
      if (f.name_text() == field) {
        FieldDef* d = &f;
        while (d->element) d = d->element.get();
        return d;
      }
  return nullptr;
}

TEST(FacetedTopologyBytes, FollowAnyOtherLayoutAsTheObjectsDo) {
  DS_SCHEMA_OR_SKIP(schema, 2023);
  struct Case {
    const char* what;
    std::string_view field;
    std::uint32_t code;  // the new low byte of the type code
    bool direct;         // the writer still writes it straight
  };
  const Case cases[] = {
      {"32-bit facet indices", "m_facetsArr", 4, true},
      {"64-bit facet indices", "m_facetsArr", 11, true},
      {"8-bit facet indices (refused)", "m_facetsArr", 2, false},
      {"8-bit edge flags", "m_edgeVisFlagsArr", 2, true},
      {"64-bit edge flags", "m_edgeVisFlagsArr", 11, true},
      {"double points (refused)", "m_pointsArr", 7, false},
      {"a bool for the normals flag (refused)", "m_normalsFlag", 1, false},
      {"a 64-bit normals flag", "m_normalsFlag", 11, true},
  };
  const DirectShapeRequest request = testing::strip_request(kFacetsPerTopology + 40);
  for (const Case& c : cases) {
    ClassTable changed = schema.classes();
    FieldDef* def = innermost(changed, c.field);
    ASSERT_NE(def, nullptr) << c.field;
    def->type_code = (def->type_code & ~0xFFu) | c.code;
    const DirectShapeSchema other{&changed, schema.id_width};
    expect_same_as_objects(other, request, c.what);
    EXPECT_EQ(writes_topology_directly(changed), c.direct) << c.what;
  }
  ClassTable renamed = schema.classes();
  renamed.classes[*renamed.tag_of("FacetedTopology8") - kFirstClassTag].name = "FacetedTopology9";
  const DirectShapeSchema without{&renamed, schema.id_width};
  expect_same_as_objects(without, request, "no topology class");
  EXPECT_EQ(encode_faceted_topology_bytes(without, request).error().text(),
            "missing DirectShape schema class FacetedTopology8");
}

}  // namespace
}  // namespace quelmar
