// The linear motion of stored values between witnessed states, and the
// placement parameter of a distance along the witnessed range.

#include "quelmar/native_openings/witness_interpolation.hpp"

#include <cmath>
#include <limits>
#include <memory>

#include <gtest/gtest.h>

#include "quelmar/native_openings/opening_placement_along_wall.hpp"

namespace quelmar {
namespace {

// The initializer list hands out const items, so the vector holds copies and a caller may reuse
// the values it passed.
ArchiveValue list(std::initializer_list<ArchiveValue> items) {
  return av::List{std::vector<ArchiveValue>(items)};
}

// Fields keep the order they are given in, and the tests below rely on it when they reach into
// fields[0] and fields[1].
Object object(std::uint16_t tag, std::vector<std::pair<const char*, ArchiveValue>> fields) {
  Object o;
  o.tag = tag;
  // The vector is this function's own copy, so its values can be moved out; the name is copied
  // into a string of its own, and the field does not depend on the caller's pointer.
  for (auto& [name, value] : fields)
    o.fields.push_back(ObjectField{std::make_shared<const std::string>(name), std::move(value)});
  return o;
}

TEST(WitnessInterpolation, MovesOnlyDoublesOnTheWitnessedLine) {
  // Across the three states the first origin item runs 0, 1, 2, while the second item and the id
  // stay put. At b = 0.75 the moved object therefore has the origin 1.5, 1.
  const Object placed_low =
      object(20, {{"m_origin", list({av::F64{0}, av::F64{1}})}, {"m_id", av::Int{4}}});
  const Object placed_mid =
      object(20, {{"m_origin", list({av::F64{1}, av::F64{1}})}, {"m_id", av::Int{4}}});
  const Object placed_high =
      object(20, {{"m_origin", list({av::F64{2}, av::F64{1}})}, {"m_id", av::Int{4}}});
  Object other_high = placed_high;
  // Index 1 is m_id. It goes from 4 to 5 in this copy alone, so the filter on m_origin meets
  // another field that differs, and placed_high still serves the rows that succeed.
  other_high.fields[1].value = av::Int{5};
  const struct {
    const char* name;
    ArchiveValue low, middle, high;
    double a, b;
    std::optional<std::string_view> filter;
    std::optional<ArchiveValue> result;
  } cases[] = {
      {"a double on the line",
       av::F64{1.0},
       av::F64{1.5},
       av::F64{2.0},
       0.5,
       0.25,
       {},
       av::F64{1.25}},
      {"a middle 2e-7 off the line",
       av::F64{1.0},
       av::F64{1.5000002},
       av::F64{2.0},
       0.5,
       0.25,
       {},
       std::nullopt},
      {"a text that does not move",
       av::Str{"x"},
       av::Str{"x"},
       av::Str{"x"},
       0.5,
       0.3,
       {},
       av::Str{"x"}},
      {"an int that moves", av::Int{1}, av::Int{2}, av::Int{3}, 0.5, 0.5, {}, std::nullopt},
      {"a text that moves", av::Str{"a"}, av::Str{"b"}, av::Str{"c"}, 0.5, 0.5, {}, std::nullopt},
      {"a list of doubles",
       list({av::F64{0}, av::F64{10}}),
       list({av::F64{1}, av::F64{10}}),
       list({av::F64{2}, av::F64{10}}),
       0.5,
       1.0,
       {},
       list({av::F64{2}, av::F64{10}})},
      {"lists of other lengths",
       list({av::F64{0}}),
       list({av::F64{1}, av::F64{1}}),
       list({av::F64{2}}),
       0.5,
       1.0,
       {},
       std::nullopt},
      {"an object moved through its filtered field", placed_low, placed_mid, placed_high, 0.5, 0.75,
       "m_origin",
       object(20, {{"m_origin", list({av::F64{1.5}, av::F64{1}})}, {"m_id", av::Int{4}}})},
      {"an object whose other field differs", placed_low, placed_mid, other_high, 0.5, 0.75,
       "m_origin", std::nullopt},
      {"the same object unfiltered",
       placed_low,
       placed_mid,
       placed_high,
       0.5,
       0.75,
       {},
       object(20, {{"m_origin", list({av::F64{1.5}, av::F64{1}})}, {"m_id", av::Int{4}}})},
      {"a filter on a double", av::F64{1.0}, av::F64{1.5}, av::F64{2.0}, 0.5, 0.25, "m_or",
       std::nullopt},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const auto got = interpolate_witness_value(c.low, c.middle, c.high, c.a, c.b, c.filter);
    // This must be the fatal form: when a value comes back where none was expected, the comparison
    // below would dereference an empty expected result.
    ASSERT_EQ(got.has_value(), c.result.has_value());
    if (got) {
      EXPECT_TRUE(got->eq(*c.result));
    }
  }
}

// The same 5e-8 gap between x and y passes when the witnesses are 1 and 3 and fails when both are
// 2, so the slack belongs to moving doubles. A gap of 2e-7 fails even where they move. In the last
// row the witnesses have one item, and the second items 9 and 8 do not change the answer.
TEST(WitnessInterpolation, AProjectValueFollowsOnlyWhereTheWitnessesMove) {
  const struct {
    const char* name;
    ArchiveValue x, y, p, q;
    bool follows;
  } cases[] = {
      {"within the tolerance where they move", av::F64{2.00000005}, av::F64{2.0}, av::F64{1},
       av::F64{3}, true},
      {"within the tolerance where they do not", av::F64{2.00000005}, av::F64{2.0}, av::F64{2},
       av::F64{2}, false},
      {"beyond the tolerance", av::F64{2.0000002}, av::F64{2.0}, av::F64{1}, av::F64{3}, false},
      {"equal texts", av::Str{"a"}, av::Str{"a"}, av::Str{"a"}, av::Str{"a"}, true},
      {"a list one item longer", list({av::F64{1}, av::F64{2}}), list({av::F64{1}}),
       list({av::F64{0}}), list({av::F64{3}}), false},
      {"items past the witnesses' length", list({av::F64{1.00000005}, av::F64{9}}),
       list({av::F64{1}, av::F64{8}}), list({av::F64{0}}), list({av::F64{3}}), true},
  };
  for (const auto& c : cases)
    EXPECT_EQ(value_follows_witnesses(c.x, c.y, c.p, c.q), c.follows) << c.name;
}

TEST(WitnessedPlacement, DistancesOutsideTheRangeAreRefused) {
  // Distances count from the wall start at 1, so the witnessed positions 3 and 5 are the distances
  // 2 and 4 named in the refusal. A distance of 3 is position 4, halfway between them, hence t =
  // 0.5.
  CalibratedOpeningWitness witness;
  witness.wall_start = 1;
  witness.low_position = 3;
  witness.high_position = 5;
  const std::string refusal =
      "opening distance must be between 2.000000 and 4.000000 ft from the wall start";
  // A distance 1e-7 outside an end is still taken and gives exactly 0 or 1; unclamped, 2 - 1e-7
  // would give about -5e-8 and fail the comparison. NaN has a row because it compares false with
  // both ends, so a test for being outside them would not catch it.
  const struct {
    double distance;
    std::optional<double> t;
  } cases[] = {
      {2, 0},
      {3, 0.5},
      {4, 1},
      {2 - 1e-7, 0},
      {4 + 1e-7, 1},
      {2 - 2e-7, std::nullopt},
      {4.5, std::nullopt},
      {std::nan(""), std::nullopt},
      {std::numeric_limits<double>::infinity(), std::nullopt},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.distance);
    auto t = witnessed_placement_parameter(witness, c.distance);
    if (c.t) {
      ASSERT_TRUE(t.has_value());
      EXPECT_DOUBLE_EQ(*t, *c.t);
    } else {
      ASSERT_FALSE(t.has_value());
      EXPECT_EQ(t.error().text(), refusal);
      // Both placements refuse it before anything is read.
      for (auto place : {place_native_opening_calibrated, place_native_opening_direct}) {
        auto placed = place(witness, {1, 2, 3}, c.distance);
        ASSERT_FALSE(placed.has_value());
        // The text has to be the range refusal itself, so a placement that first failed on its
        // other arguments would show up here.
        EXPECT_EQ(placed.error().text(), refusal);
      }
    }
  }
}

TEST(WitnessedPlacement, ChangedObjectsMoveBetweenTheirWitnessedStates) {
  ChangedObject change;
  change.low = object(30, {{"m_hostParam", av::F64{2}}, {"m_level", av::Int{7}}});
  change.high = object(30, {{"m_hostParam", av::F64{6}}, {"m_level", av::Int{7}}});
  // The first entry fixes the pair type for the braces after it. At t = 0.25 the value is 2 + 0.25
  // * 4 = 3, and t = 0 and 1 give back the witnessed ends.
  for (const auto& [t, expected] : {std::pair{0.0, 2.0}, {1.0, 6.0}, {0.25, 3.0}}) {
    auto moved = interpolate_changed_object(change, t);
    ASSERT_TRUE(moved.has_value());
    EXPECT_DOUBLE_EQ(moved->fields[0].value.get_if<av::F64>()->value, expected);
  }
  // Changed after the loop, which needs equal levels. An Int that goes from 7 to 8 has no state in
  // between, so the whole object is refused although its double could still move.
  change.high.fields[1].value = av::Int{8};
  auto moved = interpolate_changed_object(change, 0.5);
  ASSERT_FALSE(moved.has_value());
  EXPECT_EQ(moved.error().text(), "calibrated native opening record cannot be placed");
}

}  // namespace
}  // namespace quelmar
