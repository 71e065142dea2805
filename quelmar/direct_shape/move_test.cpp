// Moving and rotating a DirectShape's records: points and normals, the
// graphics box, the application data, and every refusal.

#include "quelmar/direct_shape/move.hpp"

#include <cmath>
#include <numbers>

#include <gtest/gtest.h>

#include "quelmar/direct_shape/built_shape_support.hpp"
#include "quelmar/grep_mesh/direct_shape_app_data.hpp"

namespace quelmar {
namespace {

using Matrix = std::array<double, 9>;
constexpr Matrix kIdentity = {1, 0, 0, 0, 1, 0, 0, 0, 1};
// A turn of 90 degrees about z: x goes to y, and y to -x.
constexpr Matrix kQuarterTurn = {0, -1, 0, 1, 0, 0, 0, 0, 1};

// Reads only the first facet object of the first node and dereferences each step unchecked, so it
// suits only shapes that were built whole.
std::vector<std::array<float, 3>> normals_of(const DecodedRecord& r, std::uint64_t element) {
  const auto nodes = r.field_pointer_targets(element, "m_subNodes");
  const auto facets = r.field_pointer_targets(nodes.front(), "m_pFacetedTopology");
  std::vector<std::array<float, 3>> out;
  for (const ArchiveValue& p :
       r.objects[facets.front()].object.field("m_normalsArr")->get_if<av::List>()->items) {
    const auto& i = p.get_if<av::List>()->items;
    out.push_back({i[0].get_if<av::F32>()->value, i[1].get_if<av::F32>()->value,
                   i[2].get_if<av::F32>()->value});
  }
  return out;
}

// Moves the two records of one shape separately and checks that they agree. The pivot is not zero
// on purpose: without a turn it has to cancel out.
TEST(DirectShapeMove, TranslatesPointsAndBoxesAndLeavesNormalsAndPlainDataAlone) {
  DS_SCHEMA_OR_SKIP(schema, 2023);
  auto shape = testing::build_shape(schema, testing::cube_request(), 800, std::nullopt);
  ASSERT_TRUE(shape.has_value());
  DecodedRecord element = shape->element;
  const auto ge = *direct_shape_geometry_element(element);
  const auto before = testing::first_facet_points(element, ge);
  const auto normals = normals_of(element, ge);
  // Copied by value, so the comparison after the move is against the old box.
  const ArchiveValue element_box = *element.objects[ge].object.field("m_bBox");

  auto moved = transform_direct_shape_record(schema.classes(), element, false, kIdentity, {5, 5, 5},
                                             {1, 2, 0});
  ASSERT_TRUE(moved.has_value()) << moved.error();
  // The cube spans 0 to 1 on each axis, so adding (1, 2, 0) gives 1 to 2, 2 to 3 and 0 to 1. Such
  // small whole numbers are exact in a float, which permits plain equality here and for the points
  // below.
  EXPECT_EQ(moved->box, (std::array<double, 6>{1, 2, 0, 2, 3, 1}));
  const auto after = testing::first_facet_points(element, ge);
  ASSERT_EQ(after.size(), before.size());
  for (std::size_t k = 0; k < after.size(); ++k)
    EXPECT_EQ(after[k], (std::array<float, 3>{before[k][0] + 1, before[k][1] + 2, before[k][2]}));
  EXPECT_EQ(normals_of(element, ge), normals);
  EXPECT_EQ(*element.objects[ge].object.field("m_bBox"), element_box);  // stays empty
  EXPECT_EQ(moved->changed.size(), 1u);  // the one facet object: plain data stays
  EXPECT_TRUE(read_direct_shape_app_data(element).has_value());

  DecodedRecord graphics = shape->graphics;
  auto in_graphics = transform_direct_shape_record(schema.classes(), graphics, true, kIdentity,
                                                   {5, 5, 5}, {1, 2, 0});
  ASSERT_TRUE(in_graphics.has_value()) << in_graphics.error();
  // The same equality is what the graphics pass demands before it accepts a move.
  EXPECT_EQ(in_graphics->box, moved->box);
  // The root, index 0, is listed after the facet objects because its boxes are written last.
  EXPECT_EQ(in_graphics->changed.back(), 0u);
  const auto box = graphics.objects[0].object.field("m_bBox")->collect_numbers();
  EXPECT_EQ(box, (std::vector<double>{1, 2, 0, 2, 3, 1}));
  EXPECT_EQ(graphics.objects[0].object.field("m_tightbBox")->collect_numbers(), box);
}

TEST(DirectShapeMove, TurnsAboutThePivot) {
  DS_SCHEMA_OR_SKIP(schema, 2023);
  DirectShapeRequest r = testing::cube_request();
  // Shifts the cube to x from 11 to 12, away from the origin, so that ignoring the pivot would
  // give a different result.
  for (auto& v : r.vertices) v[0] += 11;  // the corner (0, 0, 0) goes to (11, 0, 0)
  auto shape = testing::build_shape(schema, r, 801, std::nullopt);
  ASSERT_TRUE(shape.has_value());
  DecodedRecord& element = shape->element;
  auto moved = transform_direct_shape_record(schema.classes(), element, false, kQuarterTurn,
                                             {10, 0, 0}, {0, 0, 0});
  ASSERT_TRUE(moved.has_value()) << moved.error();
  const auto points = testing::first_facet_points(element, *direct_shape_geometry_element(element));
  bool found = false;
  // Relative to the pivot the corner (11, 0, 0) is (1, 0, 0); the turn makes it (0, 1, 0), and
  // adding the pivot gives (10, 1, 0).
  for (const auto& p : points) found = found || p == std::array<float, 3>{10, 1, 0};
  EXPECT_TRUE(found);
  // The new x is 10 minus the old y, so 9 to 10; the new y is the old x minus 10, so 1 to 2; z
  // keeps 0 to 1.
  EXPECT_EQ(moved->box, (std::array<double, 6>{9, 1, 0, 10, 2, 1}));
  const auto n = normals_of(element, *direct_shape_geometry_element(element));
  // The first facet faces down (−z), which a turn about z keeps.
  EXPECT_EQ(n.front(), (std::array<float, 3>{0, 0, -1}));
}

// Covers the payload in three ways: an arc wall that follows, a payload of another kind, and a
// rotation the arc wall's own motion turns down.
TEST(DirectShapeMove, AnArcWallFollowsWithANewChecksumAndOtherPayloadsAreRefused) {
  DS_SCHEMA_OR_SKIP(schema, 2023);
  DirectShapeRequest r = testing::cube_request();
  r.category = kWallsCategoryId;
  const ArcWallData arc{.ifc_key = 802,
                        .points_mm = {{{1000, 0}, {0, 1000}, {-1000, 0}}},
                        .base_mm = 0,
                        .height_mm = 3000,
                        .width_mm = 200};
  auto shape = testing::build_shape(schema, r, 802, write_arc_wall_data(arc));
  ASSERT_TRUE(shape.has_value());
  DecodedRecord& element = shape->element;
  // The translation is in feet while the arc wall's data is in millimetres, so this also exercises
  // the conversion.
  auto moved = transform_direct_shape_record(schema.classes(), element, false, kQuarterTurn,
                                             {0, 0, 0}, {1, 0, 0.5});
  ASSERT_TRUE(moved.has_value()) << moved.error();
  // Reading the data back checks it against the moved facets, so a checksum left from before the
  // move would fail here.
  const auto after = read_direct_shape_arc_wall(element);
  ASSERT_TRUE(after.has_value()) << "the moved arc wall's payload no longer verifies";
  EXPECT_EQ(after->second.ifc_key, 802);
  // The first point (1000, 0) turns to (0, 1000), and one foot along x adds 304.8 mm. The base
  // rises by half a foot, 152.4 mm.
  EXPECT_NEAR(after->second.points_mm[0][0], 304.8, 1e-9);
  EXPECT_NEAR(after->second.points_mm[0][1], 1000, 1e-9);
  EXPECT_NEAR(after->second.base_mm, 152.4, 1e-9);
  // The shape-data object comes after the facets, since its text depends on their new checksum.
  EXPECT_EQ(moved->changed.back(), after->first);

  // Not empty and not an arc wall, so it is refused even for the plain translation below.
  auto layout = testing::build_shape(schema, r, 803, "wall-openings:v1:[]");
  ASSERT_TRUE(layout.has_value());
  auto refused = transform_direct_shape_record(schema.classes(), layout->element, false, kIdentity,
                                               {0, 0, 0}, {1, 0, 0});
  ASSERT_FALSE(refused.has_value());
  EXPECT_EQ(refused.error(), "unsupported DirectShape application data or altered facets");
  // A turn a circular wall cannot take refuses the whole move.
  auto tilted = testing::build_shape(schema, r, 804, write_arc_wall_data(arc));
  // A turn of 0.1 radians about x is a proper rotation, so it passes the first check and the
  // refusal has to come from the arc-wall motion.
  const double c = std::cos(0.1), s = std::sin(0.1);
  auto tilt = transform_direct_shape_record(schema.classes(), tilted->element, false,
                                            {1, 0, 0, 0, c, -s, 0, s, c}, {0, 0, 0}, {0, 0, 0});
  ASSERT_FALSE(tilt.has_value());
  EXPECT_EQ(tilt.error(), "unsupported transformation of a circular wall");
}

TEST(DirectShapeMove, RefusesWhatItCannotStoreOrWouldDistort) {
  DS_SCHEMA_OR_SKIP(schema, 2023);
  // Returns a reference into the record, so a case can damage the stored field directly.
  const auto facet_field = [](DecodedRecord& r, std::string_view name) -> ArchiveValue& {
    const auto ge = *direct_shape_geometry_element(r);
    const auto node = r.field_pointer_targets(ge, "m_subNodes").front();
    const auto facets = r.field_pointer_targets(node, "m_pFacetedTopology").front();
    return *r.objects[facets].object.field(name);
  };
  struct Case {
    const char* what;
    Matrix m;
    std::array<double, 3> t;
    // Left empty when the shape is used as built and the motion itself is at fault.
    std::function<void(DecodedRecord&)> change;
    const char* refusal;
  };
  // The motions that are no rotation each break one rule: zero and scale the row length, shear the
  // right angle, mirror the sign of the determinant, and NaN finiteness. The other cases use a
  // valid rotation, so their refusal comes from the coordinates.
  const Case cases[] = {
      {"beyond the float range",
       kIdentity,
       {1e39, 0, 0},
       {},
       "DirectShape placement exceeds its native coordinate range"},
      {"the zero matrix",
       {0, 0, 0, 0, 0, 0, 0, 0, 0},
       {0, 0, 0},
       {},
       "DirectShape motion is not a proper rotation"},
      {"a mirror",
       {-1, 0, 0, 0, 1, 0, 0, 0, 1},
       {0, 0, 0},
       {},
       "DirectShape motion is not a proper rotation"},
      {"a scale",
       {2, 0, 0, 0, 2, 0, 0, 0, 2},
       {0, 0, 0},
       {},
       "DirectShape motion is not a proper rotation"},
      {"a shear",
       {1, 1e-6, 0, 0, 1, 0, 0, 0, 1},
       {0, 0, 0},
       {},
       "DirectShape motion is not a proper rotation"},
      {"a NaN",
       {NAN, 0, 0, 0, 1, 0, 0, 0, 1},
       {0, 0, 0},
       {},
       "DirectShape motion is not a proper rotation"},
      {"ten points",
       kIdentity,
       {1, 0, 0},
       [&](DecodedRecord& r) {
         auto& items = facet_field(r, "m_pointsArr").get_if<av::List>()->items;
         // Ten is not a multiple of three, and the count is checked before any point is read.
         items.resize(10, items.front());
       },
       "unexpected DirectShape triangle vertex count"},
      {"no normals",
       kIdentity,
       {1, 0, 0},
       [&](DecodedRecord& r) { facet_field(r, "m_normalsArr").get_if<av::List>()->items.clear(); },
       "empty m_normalsArr"},
      {"a point stored as doubles",
       kIdentity,
       {1, 0, 0},
       [&](DecodedRecord& r) {
         // Zero fits a float exactly, so it is the stored type that is refused and not the value.
         facet_field(r, "m_pointsArr").get_if<av::List>()->items.front() =
             av::List{{av::F64{0}, av::F64{0}, av::F64{0}}};
       },
       "invalid DirectShape coordinate"},
      {"a flattened triangle",
       kIdentity,
       {1, 0, 0},
       [&](DecodedRecord& r) {
         auto& items = facet_field(r, "m_pointsArr").get_if<av::List>()->items;
         // With two equal corners one edge is zero, and so is the cross product.
         items[1] = items[0];
       },
       "DirectShape placement would collapse a native triangle"},
  };
  for (const Case& c : cases) {
    // Built anew for each case, because both the change and the transform write into the record.
    auto shape = testing::build_shape(schema, testing::cube_request(), 805, std::nullopt);
    ASSERT_TRUE(shape.has_value());
    if (c.change) c.change(shape->element);
    auto r =
        transform_direct_shape_record(schema.classes(), shape->element, false, c.m, {0, 0, 0}, c.t);
    ASSERT_FALSE(r.has_value()) << c.what;
    EXPECT_EQ(r.error(), c.refusal) << c.what;
  }
  // A proper rotation computed in doubles passes.
  const double a = 0.7;
  // The sine and cosine of 0.7 are rounded, so the rows are orthonormal only to about 1e-16. This
  // shows that the 1e-12 tolerance leaves room for ordinary rounding while the shear of 1e-6 above
  // is still refused.
  auto shape = testing::build_shape(schema, testing::cube_request(), 806, std::nullopt);
  EXPECT_TRUE(transform_direct_shape_record(
                  schema.classes(), shape->element, false,
                  {std::cos(a), -std::sin(a), 0, std::sin(a), std::cos(a), 0, 0, 0, 1}, {0, 0, 0},
                  {0, 0, 0})
                  .has_value());
}

}  // namespace
}  // namespace quelmar
