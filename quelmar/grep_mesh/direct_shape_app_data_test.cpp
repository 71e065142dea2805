// The editor's DirectShape marking read back: only this element's own
// text counts, a payload only while its checksum matches the stored facets
// and the placement is the identity, and a plain shape's anchor is its
// first facet point.

#include "quelmar/grep_mesh/direct_shape_app_data.hpp"

#include <bit>
#include <cmath>

#include <fmt/format.h>
#include <gtest/gtest.h>

#include "quelmar/container/crc32.hpp"
#include "quelmar/grep_mesh/grep_mesh_test_support.hpp"

namespace quelmar {
namespace {

using testing::integer;
using testing::list;
using testing::named;
using testing::num;
using testing::obj;
using testing::RecordBuilder;
using testing::text;

ArchiveValue f32(float v) { return av::F32{v}; }

// What a test can vary in the record that shape() builds. The defaults, with the text "dorvek-41",
// make a marked plain shape; each test changes one thing to see it refused.
struct Shape {
  // Not explicit, so that shape({"dorvek-41"}) can build it from braces.
  Shape(std::string text) : app_data(std::move(text)) {}  // NOLINT: built from its text
  std::string app_data;
  std::string guid = std::string(kDirectShapeAppGuid);
  FieldList root_extra;
  std::optional<std::int64_t> category;
  // 1.5 and the 1.25 used for a moved point are exact in binary, so anchors can be compared for
  // equality.
  float first_x = 1.5f;
};

// Builds a record the readers can follow from end to end: root to shape data for the marking, and
// root to cell, element, mesh and facets for the geometry. The element's id is fixed at 41.
DecodedRecord shape(const Shape& s) {
  RecordBuilder b;
  // Reserved first, because the readers start from position 0. Its fields are set last, once the
  // objects they point to exist.
  const auto root = b.reserve();
  FieldList data_fields{named("m_appGUID", text(s.guid)), named("m_appDataGUID", text(s.app_data))};
  if (s.category)
    data_fields.push_back(named("m_categoryId", obj({named("m_id", integer(*s.category))})));
  const auto data = b.add(13, std::move(data_fields));
  const auto cell = b.reserve();
  const auto element = b.reserve();
  const auto mesh = b.reserve();
  const auto facets = b.add(
      14,
      {named("m_pointsArr", list({list({f32(s.first_x), f32(2), f32(3)}),
                                  list({f32(4), f32(2), f32(3)}), list({f32(4), f32(5), f32(3)})})),
       named("m_facetsArr", list({list({integer(0), integer(1), integer(2)})}))});
  b.set(mesh, 15, {named("m_pFacetedTopology", RecordBuilder::ptr(facets))});
  b.set(element, 16, {named("m_subNodes", RecordBuilder::ptrs({mesh}))});
  b.set(cell, 17, {named("m_oGElement", RecordBuilder::ptr(element))});
  FieldList fields{named("m_id", obj({named("m_id", integer(41))})),
                   named("m_oShapeData", RecordBuilder::ptr(data)),
                   named("m_oGeometryData", RecordBuilder::ptr(cell))};
  for (const auto& f : s.root_extra) fields.push_back(f);
  b.set(root, 12, std::move(fields));
  return b.finish();
}

// The checksum written by hand: counts, float bits, 16-bit indices.
std::uint32_t expected_checksum(float first_x) {
  std::vector<std::uint8_t> bytes;
  const auto u32 = [&](std::uint32_t v) {
    for (int i = 0; i < 4; ++i) bytes.push_back(static_cast<std::uint8_t>(v >> (8 * i)));
  };
  // Three points, then nine floats, one triangle and its three corners: 4 + 36 + 4 + 6 = 50 bytes.
  // Built without topology_summary, so a change in that function's layout shows up here.
  u32(3);
  for (const float v : {first_x, 2.f, 3.f, 4.f, 2.f, 3.f, 4.f, 5.f, 3.f})
    u32(std::bit_cast<std::uint32_t>(v));
  u32(1);
  for (const int i : {0, 1, 2}) {
    bytes.push_back(static_cast<std::uint8_t>(i));
    // The high byte of a corner, zero because the corners are below 256.
    bytes.push_back(0);
  }
  return crc32(bytes);
}

TEST(DirectShapeAppData, OnlyOurOwnTextForThisElement) {
  EXPECT_TRUE(read_direct_shape_app_data(shape({"dorvek-41"})));
  EXPECT_EQ(read_direct_shape_app_data(shape({"dorvek-41:x:y"}))->rest, ":x:y");
  EXPECT_FALSE(read_direct_shape_app_data(shape({"dorvek-412"})));  // element 412's data
  Shape other_guid{"dorvek-41"};
  other_guid.guid = "00000000-0000-0000-0000-000000000000";
  EXPECT_FALSE(read_direct_shape_app_data(shape(other_guid)));
}

// Only the four bytes of one coordinate change; the counts and corners stay. The text still
// carries the checksum it was given, so a mismatch can come from the point alone.
Shape moved_facet_of(std::string text) {
  Shape moved{std::move(text)};
  moved.first_x = 1.25f;  // another application moved a point
  return moved;
}

TEST(DirectShapeAppData, PayloadOnlyWhileTheFacetsMatch) {
  const std::string good =
      fmt::format("dorvek-41:{:08x}:dorvek-arc:v1:data", expected_checksum(1.5f));
  EXPECT_EQ(verified_app_payload(shape({good})), "dorvek-arc:v1:data");
  // Its points and corners decoded as compact number lists: the same sum.
  EXPECT_EQ(verified_app_payload(testing::compact_number_lists(shape({good}))),
            "dorvek-arc:v1:data");
  EXPECT_FALSE(verified_app_payload(testing::compact_number_lists(shape(moved_facet_of(good)))));
  // The other spelling of the same number: a plus sign, capitals and no padding zeros.
  const std::string upper = fmt::format("dorvek-41:+{:X}:p", expected_checksum(1.5f));
  EXPECT_EQ(verified_app_payload(shape({upper})), "p");
  EXPECT_FALSE(verified_app_payload(shape(moved_facet_of(good))));
  Shape placed{good};
  // The matrix is the identity and only the origin is off, by one along x. The facets still match
  // their checksum, so the placement alone voids the payload.
  placed.root_extra = {
      named("m_position", obj({named("m_3x3", list({num(1), num(0), num(0), num(0), num(1), num(0),
                                                    num(0), num(0), num(1)})),
                               named("m_or", list({num(1), num(0), num(0)}))}))};
  EXPECT_FALSE(verified_app_payload(shape(placed)));
  EXPECT_FALSE(verified_app_payload(shape({"dorvek-41"})));
  EXPECT_FALSE(verified_app_payload(
      shape({fmt::format("dorvek-41:{:08x}:", expected_checksum(1.5f))})));  // empty payload
  // One byte over kMaxShapePayloadBytes.
  EXPECT_FALSE(verified_app_payload(shape(
      {fmt::format("dorvek-41:{:08x}:{}", expected_checksum(1.5f), std::string(16385, 'a'))})));
}

TEST(DirectShapeAnchor, FirstFacetPointOfAPlainShape) {
  const auto anchor = direct_shape_anchor(shape({"dorvek-41"}));
  ASSERT_TRUE(anchor);
  EXPECT_EQ(*anchor, (std::array<double, 3>{1.5, 2, 3}));
  EXPECT_EQ(direct_shape_anchor(testing::compact_number_lists(shape({"dorvek-41"}))), anchor);
  // Text after the id rules out the facet point as a fallback, although the facets themselves read
  // well.
  EXPECT_FALSE(direct_shape_anchor(shape({"dorvek-41:00000000:p"})));
  EXPECT_FALSE(direct_shape_anchor(shape({"dorvek-7"})));
}

// The extraction records where an arc wall stands too: its first arc point
// at its base, while its payload still matches its facets and it is a wall.
TEST(DirectShapeAnchor, AnArcWallStandsAtItsFirstArcPointAndBase) {
  // The arc's first point differs from the first facet point (1.5, 2, 3), so the anchor below can
  // only have come from the payload.
  const ArcWallData arc{7, {{{304.8, 609.6}, {609.6, 914.4}, {914.4, 609.6}}}, 152.4, 3000, 200};
  const std::string data =
      fmt::format("dorvek-41:{:08x}:{}", expected_checksum(1.5f), write_arc_wall_data(arc));
  Shape wall{data};
  wall.category = kWallsCategoryId;
  const auto anchor = direct_shape_anchor(shape(wall));
  ASSERT_TRUE(anchor);
  // 304.8 mm is one foot, 609.6 mm two, and the base of 152.4 mm half a foot.
  EXPECT_DOUBLE_EQ((*anchor)[0], 1);
  EXPECT_DOUBLE_EQ((*anchor)[1], 2);
  EXPECT_DOUBLE_EQ((*anchor)[2], 0.5);
  EXPECT_EQ(read_direct_shape_arc_wall(shape(wall))->second, arc);

  // Checksum and payload stay valid here, so it is the category alone that refuses the shape.
  Shape not_a_wall = wall;
  not_a_wall.category = -2000151;  // generic models
  EXPECT_FALSE(direct_shape_anchor(shape(not_a_wall)));
  Shape altered = wall;
  altered.first_x = 1.25f;  // its facets no longer give the checksum
  EXPECT_FALSE(direct_shape_anchor(shape(altered)));
}

// The two readers differ in strictness: the first takes only a flat list of three F32 values, the
// second any mix of number kinds and nesting that yields three finite numbers.
TEST(StoredPoints, F32PointsAndFinitePointsOfAnyNumberKind) {
  EXPECT_EQ(read_f32_point(list({f32(1), f32(2), f32(3)})), (std::array<double, 3>{1, 2, 3}));
  EXPECT_FALSE(read_f32_point(list({num(1), f32(2), f32(3)})));  // a double among them
  EXPECT_FALSE(read_f32_point(list({f32(1), f32(2)})));
  EXPECT_FALSE(read_f32_point(list({f32(1), f32(2), f32(NAN)})));
  EXPECT_EQ(read_finite_point(list({num(1), f32(2), integer(3)})),
            (std::array<double, 3>{1, 2, 3}));
  // The numbers are gathered in stored order across the nested list and the field after it: 1 and
  // 2 from "x", then 3 from "z".
  EXPECT_EQ(read_finite_point(obj({named("x", list({num(1), num(2)})), named("z", num(3))})),
            (std::array<double, 3>{1, 2, 3}));
  EXPECT_FALSE(read_finite_point(list({num(1), num(2), num(INFINITY)})));
  // A fourth number refuses the point; it is not cut down to its first three.
  EXPECT_FALSE(read_finite_point(list({num(1), num(2), num(3), num(4)})));
}

}  // namespace
}  // namespace quelmar
