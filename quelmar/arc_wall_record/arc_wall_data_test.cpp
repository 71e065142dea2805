// The arc-wall payload: its text form, the strict reader, the validity rule
// and how the wall follows a rigid motion of its DirectShape.

#include "quelmar/arc_wall_record/arc_wall_data.hpp"

#include <cmath>
#include <limits>
#include <numbers>

#include <gtest/gtest.h>

namespace quelmar {
namespace {

// The middle point sits at 45°, where h is 5000 / √2 ≈ 3535.53, so this data is valid as it
// stands. Tests take a fresh copy and spoil one thing in it, which ties a refusal to that one
// change.
ArcWallData quarter_arc() {
  // 90° of a circle of radius 5 m about the origin.
  const double r = 5000, h = r / std::numbers::sqrt2;
  return {.ifc_key = 17,
          .points_mm = {{{r, 0}, {h, h}, {0, r}}},
          .base_mm = 0,
          .height_mm = 3000,
          .width_mm = 200};
}

TEST(ArcWallData, WritesTheCompactFormAndReadsItBackBitForBit) {
  // The values cover the number forms of the writer: a negative key without a fraction, whole
  // doubles that must still show ".0", a fraction, and 1e21, which is shortest with an exponent.
  ArcWallData d{.ifc_key = -3,
                .points_mm = {{{0, 0}, {500, 500}, {1000, 0}}},
                .base_mm = -0.1,
                .height_mm = 3000,
                .width_mm = 1e21};
  const std::string text = write_arc_wall_data(d);
  EXPECT_EQ(text,
            "dorvek-arc:v1:{\"ifc_key\":-3,\"points_mm\":[[0.0,0.0],[500.0,500.0],[1000.0,0.0]],"
            "\"base_mm\":-0.1,\"height_mm\":3000.0,\"width_mm\":1e+21}");
  EXPECT_EQ(read_arc_wall_data(text), d);
  // h has no short decimal form, and `==` on the data compares doubles without tolerance, so a
  // writer that dropped digits would fail here.
  const ArcWallData q = quarter_arc();
  EXPECT_EQ(read_arc_wall_data(write_arc_wall_data(q)), q);
}

TEST(ArcWallData, WritesNullForANonFiniteValueWhichThenDoesNotRead) {
  ArcWallData d = quarter_arc();
  d.base_mm = std::numeric_limits<double>::quiet_NaN();
  const std::string text = write_arc_wall_data(d);
  // Finding the null under its own key shows that the writer went through without validating; the
  // refusal below is then the reader's.
  EXPECT_NE(text.find("\"base_mm\":null"), std::string::npos);
  EXPECT_FALSE(read_arc_wall_data(text).has_value());
}

TEST(ArcWallData, ReadsOnlyThePayloadsGrammar) {
  // The middle point lies off the chord y = 0, so a refused body below fails for its grammar and
  // not for collinear points.
  const std::string pts = "\"points_mm\":[[0,0],[500,500.5],[1000,0]]";
  // The first four bodies read: field order, key last with an exponent, outer whitespace with an
  // escaped "i" in a key name, and the array form. The others each break one rule: an unknown key,
  // a repeated key, a missing one, a trailing comma, text after the object, a fractional key, a
  // key one above the int64 maximum, null, a leading zero, two points, a point of three
  // coordinates, a short array, and nothing at all.
  struct Case {
    std::string body;
    bool reads;
  } cases[] = {
      {"{\"ifc_key\":1," + pts + ",\"base_mm\":0,\"height_mm\":3000,\"width_mm\":200}", true},
      {"{" + pts + ",\"base_mm\":0,\"height_mm\":3e3,\"width_mm\":200,\"ifc_key\":1}", true},
      {" \r\n\t{\"\\u0069fc_key\":1," + pts + ",\"base_mm\":0,\"height_mm\":1,\"width_mm\":2} \n",
       true},
      {"[1,[[0,0],[500,500.5],[1000,0]],0,3000,200]", true},
      {"{\"ifc_key\":1," + pts + ",\"base_mm\":0,\"height_mm\":3000,\"width_mm\":200,\"x\":1}",
       false},
      {"{\"ifc_key\":1,\"ifc_key\":1," + pts + ",\"base_mm\":0,\"height_mm\":3000,\"width_mm\":2}",
       false},
      {"{\"ifc_key\":1," + pts + ",\"base_mm\":0,\"height_mm\":3000}", false},
      {"{\"ifc_key\":1," + pts + ",\"base_mm\":0,\"height_mm\":3000,\"width_mm\":200,}", false},
      {"{\"ifc_key\":1," + pts + ",\"base_mm\":0,\"height_mm\":3000,\"width_mm\":200},", false},
      {"{\"ifc_key\":1.0," + pts + ",\"base_mm\":0,\"height_mm\":3000,\"width_mm\":200}", false},
      {"{\"ifc_key\":9223372036854775808," + pts +
           ",\"base_mm\":0,\"height_mm\":3000,\"width_mm\":200}",
       false},
      {"{\"ifc_key\":1," + pts + ",\"base_mm\":null,\"height_mm\":3000,\"width_mm\":200}", false},
      {"{\"ifc_key\":1," + pts + ",\"base_mm\":01,\"height_mm\":3000,\"width_mm\":200}", false},
      {"{\"ifc_key\":1,\"points_mm\":[[0,0],[500,500]],\"base_mm\":0,\"height_mm\":1,"
       "\"width_mm\":2}",
       false},
      {"{\"ifc_key\":1,\"points_mm\":[[0,0,0],[500,500],[1000,0]],\"base_mm\":0,\"height_mm\":1,"
       "\"width_mm\":2}",
       false},
      {"[1,[[0,0],[500,500.5],[1000,0]],0,3000]", false},
      {"", false},
  };
  for (const Case& c : cases)
    EXPECT_EQ(read_arc_wall_data("dorvek-arc:v1:" + c.body).has_value(), c.reads) << c.body;
  // This body reads under v1 in the loop above, so the version in the prefix alone causes the
  // refusal.
  EXPECT_FALSE(read_arc_wall_data("dorvek-arc:v2:" + cases[0].body).has_value());
}

TEST(ArcWallData, IsValidOnlyForAProperArcAndAPositiveSection) {
  // Each change gets its own new arc, so no case sees what an earlier one did.
  const auto changed = [](auto change) {
    ArcWallData d = quarter_arc();
    change(d);
    return arc_wall_data_is_valid(d);
  };
  EXPECT_TRUE(changed([](ArcWallData&) {}));
  // The chord runs from (5000, 0) to (0, 5000), where x + y = 5000, and 2500 + 2500 falls exactly
  // on it.
  EXPECT_FALSE(changed([](ArcWallData& d) { d.points_mm[1] = {2500, 2500}; }));  // collinear
  EXPECT_FALSE(changed([](ArcWallData& d) { d.points_mm = {{{0, 0}, {1, 1}, {2, 2}}}; }));
  // The cross product here is about 1e-7 instead of 0, which is enough because the collinearity
  // rule has no tolerance.
  EXPECT_TRUE(changed([](ArcWallData& d) { d.points_mm = {{{0, 0}, {1, 1}, {2, 2.0000001}}}; }));
  EXPECT_FALSE(changed([](ArcWallData& d) { d.height_mm = 0; }));
  EXPECT_FALSE(changed([](ArcWallData& d) { d.width_mm = -1; }));
  EXPECT_FALSE(changed([](ArcWallData& d) { d.base_mm = std::nan(""); }));
  EXPECT_FALSE(changed([](ArcWallData& d) { d.points_mm[2][0] = INFINITY; }));
}

TEST(ArcWallData, FollowsATurnAboutTheVerticalAxisAndRefusesEveryOtherMotion) {
  ArcWallData d{.ifc_key = 4,
                .points_mm = {{{1000, 0}, {0, 1000}, {-1000, 0}}},
                .base_mm = 0,
                .height_mm = 3000,
                .width_mm = 200};
  // Read row by row this maps (x, y) to (−y, x), a quarter turn counterclockwise.
  const std::array<double, 9> turn = {0, -1, 0, 1, 0, 0, 0, 0, 1};
  // The translation is in feet and the payload in millimetres: the start (1000, 0) turns to (0,
  // 1000), then moves by 1 × 304.8 to (304.8, 1000), and the base rises by 0.5 × 304.8 = 152.4.
  auto text = transform_arc_wall_data(d, turn, {0, 0, 0}, {1, 0, 0.5});
  ASSERT_TRUE(text.has_value()) << text.error();
  EXPECT_NEAR(d.points_mm[0][0], 304.8, 1e-9);
  EXPECT_NEAR(d.points_mm[0][1], 1000, 1e-9);
  EXPECT_NEAR(d.base_mm, 152.4, 1e-9);
  EXPECT_EQ(d.ifc_key, 4);
  // The returned text must describe the data after the motion, as changed in place.
  EXPECT_EQ(read_arc_wall_data(*text), d);

  const double c = std::cos(0.3), s = std::sin(0.3);
  // The first and last matrices bracket the tolerance: an error of 1e-13 in the cosines passes as
  // rounding, one of 1e-9 is refused.
  struct Case {
    std::array<double, 9> m;
    bool taken;
  } cases[] = {
      {{c + 1e-13, -s, 0, s, c + 1e-13, 0, 0, 0, 1}, true},
      {{1, 0, 0, 0, -1, 0, 0, 0, 1}, false},  // a mirror
      {{2, 0, 0, 0, 2, 0, 0, 0, 1}, false},   // a scale
      {{1, 0, 0, 0, 1, 0, 0, 0, -1}, false},  // upside down
      {{1, 0, 0.1, 0, 1, 0, 0, 0, 1}, false},
      {{c + 1e-9, -s, 0, s, c + 1e-9, 0, 0, 0, 1}, false},
  };
  for (const Case& k : cases) {
    ArcWallData e = quarter_arc();
    const auto r = transform_arc_wall_data(e, k.m, {1, 2, 0}, {0, 0, 0});
    EXPECT_EQ(r.has_value(), k.taken);
    if (!k.taken) {
      EXPECT_EQ(r.error(), "unsupported transformation of a circular wall");
    }
  }
  // 1e306 feet is a finite input, but times 304.8 it exceeds the largest double, about 1.8e308.
  // The motion itself is accepted and the moved data fails validation, hence the other message.
  ArcWallData far = quarter_arc();
  const auto overflow =
      transform_arc_wall_data(far, {1, 0, 0, 0, 1, 0, 0, 0, 1}, {0, 0, 0}, {1e306, 0, 0});
  ASSERT_FALSE(overflow.has_value());
  EXPECT_EQ(overflow.error(), "invalid transformed circular wall");
}

}  // namespace
}  // namespace quelmar
