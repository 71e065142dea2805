// The application data of our DirectShapes: the written text, the facet
// checksum, and what the edits read from a built element record.

#include "quelmar/direct_shape/app_data.hpp"

#include <cmath>
#include <numbers>
#include <stdexcept>

#include <gtest/gtest.h>

#include "quelmar/archive/field_values.hpp"
#include "quelmar/direct_shape/built_shape_support.hpp"
#include "quelmar/grep_mesh/direct_shape_app_data.hpp"

namespace quelmar {
namespace {

// The id is printed as a signed decimal, so -3 leaves two hyphens in a row, and 0x1a2b is padded
// to 00001a2b. The payload comes last and unescaped, so it may hold colons itself.
TEST(AppData, FormatsTheIdTheEightDigitChecksumAndAPayloadWithinItsLimits) {
  EXPECT_EQ(*format_direct_shape_app_data(12, 0, "x"), "dorvek-12:00000000:x");
  EXPECT_EQ(*format_direct_shape_app_data(-3, 0x1a2b, "a:b"), "dorvek--3:00001a2b:a:b");
  EXPECT_TRUE(format_direct_shape_app_data(1, 1, std::string(16384, 'p')).has_value());
  // The explicit length 3 keeps the NUL inside the string; built from the bare literal it would
  // end at "a", which is a valid payload.
  for (const std::string& bad : {std::string(), std::string(16385, 'p'), std::string("a\0b", 3)}) {
    const auto r = format_direct_shape_app_data(1, 1, bad);
    ASSERT_FALSE(r.has_value());
    EXPECT_EQ(r.error().display(),
              "Malformed data: invalid DirectShape application data length or content");
  }
}

// Upper case, a leading plus and surplus leading zeros are accepted, so ten digits can still give
// 0x1a. The limit is on the value, not the length: 100000000 is 2^32 and no longer fits 32 bits. A
// bad character, as in 12g, voids the whole text instead of ending the number there.
TEST(AppData, ReadsTheStoredChecksumTextLeniently) {
  const struct {
    std::string_view text;
    std::optional<std::uint32_t> value;
  } cases[] = {{"1A2B", 0x1a2b},     {"1a2b", 0x1a2b},          {"+1a2b", 0x1a2b},
               {"000000001a", 0x1a}, {"ffffffff", 0xffffffffu}, {"-1a", std::nullopt},
               {"", std::nullopt},   {"+", std::nullopt},       {"100000000", std::nullopt},
               {"12g", std::nullopt}};
  for (const auto& c : cases) EXPECT_EQ(parse_topology_checksum(c.text), c.value) << c.text;
}

TEST(AppData, ChecksumRefusesFacetsItCannotStandFor) {
  DS_SCHEMA_OR_SKIP(schema, 2023);
  auto mesh = encode_faceted_topology(schema, testing::cube_request());
  ASSERT_TRUE(mesh.has_value());
  ASSERT_TRUE(topology_checksum(mesh->topologies).has_value());
  // Changes a fresh copy of the topologies on each call, so the damage of one case does not reach
  // the next.
  const auto broken = [&](auto change) {
    std::vector<ArchiveValue> t = mesh->topologies;
    change(t.front().get_if<av::Obj>()->fields);
    return topology_checksum(t);
  };
  // Returns a reference so that callers overwrite the value in place; with a repeated name the
  // last field is the one found.
  const auto field = [](FieldList& fields, std::string_view name) -> ArchiveValue& {
    for (auto it = fields.rbegin(); it != fields.rend(); ++it)
      if (it->name_text() == name) return it->value;
    throw std::logic_error("no field");
  };
  const auto first_point = [&](FieldList& f) -> ListItems& {
    return field(f, "m_pointsArr").get_if<av::List>()->items.front().get_if<av::List>()->items;
  };
  const auto first_facet = [&](FieldList& f) -> ListItems& {
    return field(f, "m_facetsArr").get_if<av::List>()->items.front().get_if<av::List>()->items;
  };
  // Zero is an ordinary coordinate; it is the F64 type in place of F32 that is refused.
  EXPECT_FALSE(broken([&](auto& f) { first_point(f)[0] = av::F64{0}; }).has_value());
  EXPECT_FALSE(broken([&](auto& f) { first_point(f)[1] = av::F32{std::nanf("")}; }).has_value());
  EXPECT_FALSE(broken([&](auto& f) { first_facet(f)[0] = av::Int{40000}; }).has_value());
  // -1 passes where 40000 fails, so being negative does not by itself make a facet value
  // malformed.
  EXPECT_TRUE(broken([&](auto& f) { first_facet(f)[0] = av::Int{-1}; }).has_value());
  EXPECT_FALSE(broken([&](auto& f) { field(f, "m_facetsArr") = av::Null{}; }).has_value());
  EXPECT_FALSE(topology_checksum({}).has_value());
}

// The three points lie on a circle of radius 5000 mm about the origin, with h at about 3535.5 for
// the 45 degree point. The base of 304.8 mm is exactly one foot.
ArcWallData quarter_arc() {
  const double r = 5000, h = r / std::numbers::sqrt2;
  return {.ifc_key = 0,
          .points_mm = {{{r, 0}, {h, h}, {0, r}}},
          .base_mm = 304.8,
          .height_mm = 3000,
          .width_mm = 200};
}

TEST(AppData, AnArcWallIsAWallsShapeWhosePayloadVerifiesAndReadsAsArcData) {
  DS_SCHEMA_OR_SKIP(schema, 2023);
  DirectShapeRequest request = testing::cube_request();
  request.category = kWallsCategoryId;
  const std::string arc_text = write_arc_wall_data(quarter_arc());
  auto shape = testing::build_shape(schema, request, 700, arc_text);
  ASSERT_TRUE(shape.has_value());
  const auto arc = read_direct_shape_arc_wall(shape->element);
  ASSERT_TRUE(arc.has_value());
  EXPECT_EQ(arc->second, quarter_arc());
  const auto anchor = direct_shape_anchor(shape->element);
  ASSERT_TRUE(anchor.has_value());
  // The anchor is the arc's first point in feet, 5000 / 304.8 or about 16.404, at the height of
  // the base, 304.8 / 304.8 = 1.
  EXPECT_NEAR((*anchor)[0], 5000 / 304.8, 1e-12);
  EXPECT_NEAR((*anchor)[2], 1.0, 1e-12);

  // A copy under id 900 carries the same checksum and its own key.
  DecodedRecord copy = shape->element;
  const auto changed = rekey_arc_wall_app_data(copy, 900);
  ASSERT_EQ(changed, arc->first);
  const std::string* old_text =
      text_field(shape->element.objects[arc->first].object, "m_appDataGUID");
  const std::string* new_text = text_field(copy.objects[arc->first].object, "m_appDataGUID");
  ASSERT_TRUE(old_text && new_text);
  // "dorvek-700:" and "dorvek-900:" both have 11 characters, and the eight digits with their colon
  // take 9 more, so both payloads begin at 20. An id with another number of digits would move
  // these offsets.
  EXPECT_EQ(new_text->substr(0, 20), "dorvek-900:" + old_text->substr(11, 9));
  auto rekeyed = quarter_arc();
  // The new id goes into the text twice, in the prefix and as the key inside the arc data, which
  // changes from 0 to 900.
  rekeyed.ifc_key = 900;
  EXPECT_EQ(new_text->substr(20), write_arc_wall_data(rekeyed));

  request.category = -2000151;  // Generic Models: the same data is no wall
  auto generic = testing::build_shape(schema, request, 700, arc_text);
  ASSERT_TRUE(generic.has_value());
  EXPECT_FALSE(read_direct_shape_arc_wall(generic->element).has_value());
  EXPECT_FALSE(direct_shape_anchor(generic->element).has_value());
  DecodedRecord not_ours = generic->element;
  EXPECT_FALSE(rekey_arc_wall_app_data(not_ours, 900).has_value());
}

TEST(AppData, APlainShapeStandsAtItsFirstFacetPointAndMovedFacetsVoidAPayload) {
  DS_SCHEMA_OR_SKIP(schema, 2023);
  auto plain = testing::build_shape(schema, testing::cube_request(), 701, std::nullopt);
  ASSERT_TRUE(plain.has_value());
  const auto element = direct_shape_geometry_element(plain->element);
  ASSERT_TRUE(element.has_value());
  const auto points = testing::first_facet_points(plain->element, *element);
  ASSERT_FALSE(points.empty());
  EXPECT_EQ(direct_shape_anchor(plain->element),
            (std::array<double, 3>{points[0][0], points[0][1], points[0][2]}));

  auto with_payload = testing::build_shape(schema, testing::cube_request(), 702, "opaque");
  ASSERT_TRUE(with_payload.has_value());
  EXPECT_EQ(verified_app_payload(with_payload->element), "opaque");
  // A payload that is no arc data leaves the shape without an anchor: its facets are not used in
  // its place.
  EXPECT_FALSE(direct_shape_anchor(with_payload->element).has_value());
  DecodedRecord& r = with_payload->element;
  const auto facets = direct_shape_facet_objects(r);
  ASSERT_TRUE(facets && !facets->empty());
  auto& first = r.objects[facets->front()].object.field("m_pointsArr")->get_if<av::List>()->items;
  // Moves one coordinate but keeps its F32 type, so the facets stay well formed and only their
  // checksum departs from the stored one. The text can still be read, but its payload no longer
  // verifies.
  first.front().get_if<av::List>()->items[0] = av::F32{0.5f};
  EXPECT_FALSE(verified_app_payload(r).has_value());
  EXPECT_TRUE(read_direct_shape_app_data(r).has_value());
}

}  // namespace
}  // namespace quelmar
