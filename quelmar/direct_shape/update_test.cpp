// Replacing a DirectShape's facets in its decoded records, and the update's
// refusals before anything is committed.

#include "quelmar/direct_shape/update.hpp"

#include <cmath>

#include <gtest/gtest.h>

#include "quelmar/corpus/corpus.hpp"
#include "quelmar/direct_shape/built_shape_support.hpp"
#include "quelmar/grep_mesh/direct_shape_app_data.hpp"

namespace quelmar {
namespace {

// Exercises the in-place facet replacement on shapes built in memory from a cube request, then the
// entry point that takes a whole file's bytes. The replacement tests encode a request into
// topologies and hand them over with the checksum of the facets expected to be there and a
// bounding box. They then inspect the returned object positions and the record itself. Boxes are
// flattened as the three minima followed by the three maxima, the order the replacement is given
// them in.
std::array<double, 6> box_of(const FacetedMesh& m) {
  return {m.bbox_min[0], m.bbox_min[1], m.bbox_min[2], m.bbox_max[0], m.bbox_max[1], m.bbox_max[2]};
}

// The cube with one face split into four: the same extent, other facets.
DirectShapeRequest split_cube() {
  // The new vertex lies in the plane of the top face, so the bounding box stays the cube's. Two
  // triangles are overwritten and two appended, making a fan around vertex 8 over the edges 4-5,
  // 5-6, 6-7 and 7-4.
  DirectShapeRequest r = testing::cube_request();
  r.vertices.push_back({0.5f, 0.5f, 1});  // 8: the top face's centre
  r.triangles[2] = {4, 5, 8};
  r.triangles[3] = {5, 6, 8};
  r.triangles.push_back({6, 7, 8});
  r.triangles.push_back({7, 4, 8});
  return r;
}

TEST(DirectShapeUpdate, OverwritesFacetsOfTheSameExtentAndRefusesAnyOther) {
  DS_SCHEMA_OR_SKIP(schema, 2023);
  auto shape = testing::build_shape(schema, testing::cube_request(), 900, std::nullopt);
  ASSERT_TRUE(shape.has_value());
  auto old_mesh = encode_faceted_topology(schema, testing::cube_request());
  auto new_mesh = encode_faceted_topology(schema, split_cube());
  ASSERT_TRUE(old_mesh && new_mesh);
  const std::uint32_t old_checksum = *topology_checksum(old_mesh->topologies);

  DecodedRecord graphics = shape->graphics;
  const std::size_t objects = graphics.objects.size();
  // The checksum passed is that of the facets being replaced, not of the new ones; it shows the
  // record still holds what the caller last saw.
  auto changed = replace_faceted_topologies(graphics, 0, new_mesh->topologies, old_checksum,
                                            box_of(*new_mesh));
  ASSERT_TRUE(changed.has_value()) << changed.error();
  EXPECT_EQ(graphics.objects.size(), objects);  // nothing added
  ASSERT_EQ(changed->size(), 1u);
  EXPECT_EQ(topology_checksum_at(graphics, *changed), *topology_checksum(new_mesh->topologies));

  struct Case {
    const char* what;
    std::uint32_t checksum;
    std::array<double, 6> box;
    // How many leading topologies are passed; 0 gives an empty span where the record holds one.
    std::size_t facets;
  } cases[] = {
      {"another checksum", old_checksum + 1, box_of(*new_mesh), 1},
      {"another box", old_checksum, {0, 0, 0, 1, 1, 2}, 1},
      {"fewer facet objects", old_checksum, box_of(*new_mesh), 0},
  };
  for (const Case& c : cases) {
    // Each case starts from a fresh copy and breaks one condition, so a refusal can only come from
    // that one.
    DecodedRecord r = shape->graphics;
    const auto facets = std::span(new_mesh->topologies).first(c.facets);
    auto refused = replace_faceted_topologies(r, 0, facets, c.checksum, c.box);
    ASSERT_FALSE(refused.has_value()) << c.what;
    EXPECT_EQ(refused.error(), "DirectShape geometry changed outside this operation") << c.what;
  }
}

TEST(DirectShapeUpdate, AppendsANodeAndItsFacetObjectRegisteredAsTheDecoderWould) {
  DS_SCHEMA_OR_SKIP(schema, 2023);
  auto shape = testing::build_shape(schema, testing::cube_request(), 901, std::nullopt);
  ASSERT_TRUE(shape.has_value());
  auto old_mesh = encode_faceted_topology(schema, testing::cube_request());
  ASSERT_TRUE(old_mesh.has_value());
  std::vector<ArchiveValue> two = old_mesh->topologies;
  // Repeating the same topology leaves the box unchanged but asks for two facet objects where one
  // is stored, which forces an append.
  two.push_back(old_mesh->topologies.front());
  DecodedRecord r = shape->graphics;
  const std::size_t before = r.objects.size();
  auto changed = replace_faceted_topologies(r, 0, two, *topology_checksum(old_mesh->topologies),
                                            box_of(*old_mesh));
  ASSERT_TRUE(changed.has_value()) << changed.error();
  // One node and one facet object are added: the node at position `before`, its facets at `before
  // + 1`.
  ASSERT_EQ(r.objects.size(), before + 2);
  const auto nodes = r.field_pointer_targets(0, "m_subNodes");
  ASSERT_EQ(nodes.size(), 2u);
  EXPECT_EQ(nodes[1], before);
  EXPECT_EQ(r.field_pointer_targets(nodes[1], "m_pFacetedTopology"),
            std::vector<std::uint64_t>{before + 1});
  ASSERT_TRUE(r.objects[before].index.has_value());
  // The new node's archive index must lead back to its own position.
  EXPECT_EQ(r.slot_position(*r.objects[before].index), before);
  EXPECT_EQ(r.children[0].back(), before);
  EXPECT_EQ(r.children[before], std::vector<std::uint64_t>{before + 1});
}

TEST(DirectShapeUpdate, RefusesANonFiniteQuantityBeforeReadingTheFile) {
  for (const double bad : {std::nan(""), double{INFINITY}}) {
    // Three bytes cannot be a project, so getting the quantity error shows that check runs first.
    // The finite 2.0 ahead of the bad value shows that later quantities are checked too.
    auto r = update_direct_shapes({1, 2, 3}, 5, testing::cube_request(), "a", "b",
                                  {{-1012805, 2.0}, {-1012806, bad}});
    ASSERT_FALSE(r.has_value());
    EXPECT_EQ(r.error().display(), "Malformed data: nonfinite DirectShape quantity");
  }
}

}  // namespace
}  // namespace quelmar
