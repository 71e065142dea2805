// The wall-solid geometry and the request checks of the straight wall edit,
// on small hand-made values.

#include "quelmar/wall_brep/wall_solid.hpp"

#include <cmath>
#include <limits>

#include <gtest/gtest.h>

#include "quelmar/wall_brep/straight_wall_edit.hpp"
#include "quelmar/wall_brep/wall_brep_rebuild.hpp"

namespace quelmar {
namespace {

ArchiveValue f64_list(std::initializer_list<double> values) {
  av::List list;
  for (double v : values) list.items.emplace_back(av::F64{v});
  return list;
}

ObjectField field(const char* name, ArchiveValue value) {
  return {std::make_shared<const std::string>(name), std::move(value)};
}

TEST(WallSolid, BoundsInPlanAndInAWallFrame) {
  const std::vector<float> square{1, 1, 0, 3, 1, 0, 3, 5, 2};
  const auto plan = solid_bounds(square, std::nullopt);
  ASSERT_TRUE(plan);
  EXPECT_EQ(*plan, (SolidBounds{1, 1, 0, 3, 5, 2}));
  // A frame at (1, 1) looking along +y: along is y − 1, across is −(x − 1).
  const auto framed = solid_bounds(square, WallFrame{{1, 1}, {0, 1}});
  ASSERT_TRUE(framed);
  // Vertex (3, 5, 2) gives along 5 − 1 = 4 and across 0·4 − 1·2 = −2, while (1, 1, 0) gives 0 and
  // 0, so across runs from −2 to 0. z passes through unchanged.
  EXPECT_EQ(*framed, (SolidBounds{0, -2, 0, 4, 0, 2}));
}

TEST(WallSolid, BoundsRefuseEmptyAndNonFiniteAndIgnoreStrayValues) {
  EXPECT_EQ(solid_bounds({}, std::nullopt).error(), "wall has no tessellated solid");
  const std::vector<float> bad{0, 0, std::numeric_limits<float>::quiet_NaN()};
  EXPECT_EQ(solid_bounds(bad, std::nullopt).error(), "wall solid contains a non-finite vertex");
  // Two values are not an empty input, yet they make no whole vertex, so neither refusal applies
  // and the extremes keep their starting infinities.
  const std::vector<float> stray{1, 2};
  const auto b = solid_bounds(stray, std::nullopt);
  ASSERT_TRUE(b);
  EXPECT_TRUE(std::isinf((*b)[0]) && (*b)[0] > 0);
  EXPECT_TRUE(std::isinf((*b)[3]) && (*b)[3] < 0);
}

TEST(WallSolid, StretchesUvPointsKeepingTheirNumberKinds) {
  const PlaneStretch s{1.5, 0.5, 2};
  av::List uv;
  // An F32 next to an F64, so the test can see that each number keeps its own kind when the point
  // is rewritten.
  uv.items.emplace_back(av::F32{2});
  uv.items.emplace_back(av::F64{4});
  ArchiveValue value = uv;
  ASSERT_TRUE(transform_uv_value(s, value));
  const auto& items = value.get_if<av::List>()->items;
  EXPECT_EQ(items[0].get_if<av::F32>()->value, 5.0f);  // 1.5·2 + 0.5·4
  EXPECT_EQ(items[1].get_if<av::F64>()->value, 8.0);
  // Three finite numbers fail on the count; the pair below has the right count and fails on its
  // NaN.
  ArchiveValue three = f64_list({1, 2, 3});
  EXPECT_EQ(transform_uv_value(s, three).error(), "invalid UV point");
  ArchiveValue nan = f64_list({1, std::nan("")});
  EXPECT_EQ(transform_uv_value(s, nan).error(), "invalid UV point");
}

TEST(WallSolid, PlanarBoundsTakeTheStretchedCornersExtremes) {
  av::Obj envelope;
  av::List corners;
  corners.items.push_back(f64_list({0, 0}));
  corners.items.push_back(f64_list({10, 4}));
  envelope.fields.push_back(field("m_corners", corners));
  FieldList fields{field("m_Envelope", envelope)};
  // A negative shear moves the upper-left corner below the lower-left one.
  ASSERT_TRUE(update_planar_bounds({1.5, -1, 1}, fields));
  // The four corners (0, 0), (10, 0), (0, 4) and (10, 4) go to (0, 0), (15, 0), (−4, 4) and (11,
  // 4), whose extremes are (−4, 0) and (15, 4). Stretching just the two stored corners would give
  // (0, 0) and (11, 4) and lose width on both sides.
  const auto numbers = fields[0].value.collect_numbers();
  EXPECT_EQ(numbers, (std::vector<double>{-4, 0, 15, 4}));

  FieldList none{field("m_origin", f64_list({0, 0, 0}))};
  EXPECT_TRUE(update_planar_bounds({2, 0, 1}, none));
  struct Case {
    ArchiveValue corners;
    const char* error;
  };
  av::List one;
  one.items.push_back(f64_list({0, 0}));
  // Each bad list is wrong in one corner: the lower has one number, or the upper has three. The
  // other corner is valid, so the message must name the right one.
  av::List bad_lower, bad_upper;
  bad_lower.items = {f64_list({0}), f64_list({1, 1})};
  bad_upper.items = {f64_list({0, 0}), f64_list({1, 1, 1})};
  for (const Case& c :
       {Case{av::Null{}, "missing planar bounds"}, Case{one, "invalid planar bounds"},
        Case{bad_lower, "invalid lower bounds"}, Case{bad_upper, "invalid upper bounds"}}) {
    av::Obj e;
    e.fields.push_back(field("m_corners", c.corners));
    FieldList f{field("m_Envelope", e)};
    EXPECT_EQ(update_planar_bounds({1, 0, 1}, f).error(), c.error);
  }
}

TEST(WallSolid, PointFieldsNeedThreeNumbers) {
  // m_xVec exists with two numbers and m_yVec not at all; both give the same "missing" text, so a
  // caller cannot tell the two cases apart.
  const FieldList f{field("m_origin", f64_list({1, 2, 3})), field("m_xVec", f64_list({1, 0}))};
  EXPECT_EQ(*read_point_field(f, "m_origin"), (std::array<double, 3>{1, 2, 3}));
  EXPECT_EQ(read_point_field(f, "m_xVec").error(), "missing m_xVec");
  EXPECT_EQ(read_point_field(f, "m_yVec").error(), "missing m_yVec");
}

// The twelve triangles of a box 10 long, 1 thick, 3 high along +x, moved
// `off` across.
std::pair<std::vector<float>, std::vector<std::uint32_t>> box_mesh(float off) {
  std::vector<float> p;
  // The bits of i choose the corner: bit 0 the x end, bit 1 the side, bit 2 the top. With off 0, i
  // = 5 gives (10, −0.5, 3).
  for (int i = 0; i < 8; ++i) {
    p.push_back(i & 1 ? 10.f : 0.f);
    p.push_back((i & 2 ? 0.5f : -0.5f) + off);
    p.push_back(i & 4 ? 3.f : 0.f);
  }
  // Two triangles a face, in the order bottom, top, −y side, +y side, x = 0 end, x = 10 end. The
  // test below erases the top by its place here, so the order matters.
  const std::vector<std::uint32_t> idx{0, 1, 3, 0, 3, 2, 4, 5, 7, 4, 7, 6, 0, 1, 5, 0, 5, 4,
                                       2, 3, 7, 2, 7, 6, 0, 2, 6, 0, 6, 4, 1, 3, 7, 1, 7, 5};
  return {p, idx};
}

TEST(WallSolid, PlainBoxTestAllowsASmallOffCentre) {
  const StraightWallLine line{{0, 0}, {1, 0}, 10};
  for (auto [off, plain] :
       {std::pair{0.0f, true}, std::pair{0.003f, true}, std::pair{0.005f, false}}) {
    const auto [p, idx] = box_mesh(off);
    EXPECT_EQ(is_plain_wall_box(p, idx, line), plain) << off;
  }
  // A missing face (the top's two triangles) is not a plain box.
  auto [p, idx] = box_mesh(0);
  // Indices 6 to 11 are the top face. All eight corners stay in p, so the extents are still those
  // of the full box and only the triangles show the gap.
  idx.erase(idx.begin() + 6, idx.begin() + 12);
  EXPECT_FALSE(is_plain_wall_box(p, idx, line));
  EXPECT_FALSE(is_plain_wall_box(p, {}, line));
  // A line 1 ft shorter than the solid is not its box.
  EXPECT_FALSE(is_plain_wall_box(p, box_mesh(0).second, StraightWallLine{{0, 0}, {1, 0}, 9}));
}

TEST(WallSolid, RebuildRefusesADegenerateRequestBeforeReadingAnything) {
  // The table and the record are empty, so getting the baseline message rather than one about the
  // record shows that the numbers are checked first.
  const ClassTable table;
  DecodedRecord record;
  const StraightWallLine old_line{{0, 0}, {1, 0}, 10};
  struct Case {
    StraightWallLine line;
    double base, height;
  };
  for (const Case& c : {Case{{{0, 0}, {1, 0}, 0}, 0, 3}, Case{{{0, 0}, {1, 0}, 10}, 0, 0},
                        Case{{{0, 0}, {1, 0}, 10}, std::nan(""), 3},
                        Case{{{0, 0}, {1, 0}, 10}, 0, std::numeric_limits<double>::infinity()}})
    EXPECT_EQ(
        rebuild_wall_brep(table, record, old_line, c.line, c.base, c.height, WallSolidDemand::Any)
            .error(),
        "invalid wall baseline, elevation, or height");
}

TEST(StraightWallEdit, RequestRefusesNonFiniteValuesAndDegenerateLines) {
  const double nan = std::nan("");
  const double inf = std::numeric_limits<double>::infinity();
  struct Case {
    std::array<double, 3> p1, p2;
    std::optional<double> height;
    const char* error;
  };
  // In the third case the plan points are apart and only a z is infinite, so z is checked for
  // finiteness too.
  for (const Case& c :
       {Case{{0, 0, 0}, {0, 0, 0}, {}, "wall endpoints must be finite and apart"},
        Case{{0, 0, 0}, {nan, 0, 0}, {}, "wall endpoints must be finite and apart"},
        Case{{0, 0, inf}, {1, 0, 0}, {}, "wall endpoints must be finite and apart"},
        Case{{0, 0, 0}, {10, 0, 0}, nan, "wall height must be finite and positive"},
        Case{{0, 0, 0}, {10, 0, 0}, -1, "wall height must be finite and positive"},
        Case{{0, 0, 0}, {10, 0, 0}, inf, "wall height must be finite and positive"}})
    EXPECT_EQ(wall_curve_request(1, c.p1, c.p2, c.height).error(), c.error);
  // The plan step is (3, 4), so the length is 5 and the direction (3/5, 4/5); the z values 2 and 9
  // differ but enter neither.
  const auto r = wall_curve_request(7, {1, 1, 2}, {4, 5, 9}, 0.0);
  ASSERT_TRUE(r);
  EXPECT_EQ(r->length, 5);
  EXPECT_EQ(r->direction, (std::array<double, 2>{0.6, 0.8}));
  EXPECT_FALSE(r->height) << "a height of 0 keeps the wall's own";
  // A refused request still gives the commit one edit that refuses, so the
  // whole label is rejected with the reason.
  const auto edits = modify_wall_record_edits(7, "modify", {0, 0, 0}, {0, 0, 0}, std::nullopt);
  ASSERT_EQ(edits.size(), 1u);
  DecodedRecord record;
  EXPECT_EQ(edits[0].edit_fn(ClassTable{}, record).error(),
            "wall endpoints must be finite and apart");
  const auto three = modify_wall_record_edits(7, "modify", {0, 0, 0}, {5, 0, 0}, 3.0);
  ASSERT_EQ(three.size(), 3u);
  EXPECT_EQ(three[0].record_kind, 1);
  EXPECT_EQ(three[1].record_kind, 2);
  EXPECT_EQ(three[2].record_kind, 0);
  // The geometry edit without a curve edit before it has no axis.
  EXPECT_EQ(three[1].edit_fn(ClassTable{}, record).error(), "missing original wall axis");
  EXPECT_TRUE(three[2].edit_fn(ClassTable{}, record)->empty());
}

}  // namespace
}  // namespace quelmar
