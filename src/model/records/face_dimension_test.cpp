/*
 * Pins the JSON form of a face dimension, the errors for malformed input, the validity limits and
 * the rules of list comparison. Nearly all tests start from one valid sample record and change a
 * single thing in it, so a failure points at that change. The sample record and the sample text
 * describe the same dimension and have to be edited together. Error messages are compared as exact
 * texts, so rewording one in the JSON layer shows up here.
 */
#include "src/model/records/face_dimension.hpp"

#include <cmath>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "src/json/document.hpp"
#include "src/model/records/record_codecs.hpp"

namespace dorvek {
namespace {

// A valid record with both a Point and a WallSide witness. `owner_view` stays unset, which the
// writer shows as null.
FaceDimension sample() {
  FaceDimension d;
  d.id = -4'500'000'000'000;
  d.level_id = 311;
  d.witnesses = {Witness{PointWitness{{0.0, 0.0}}},
                 Witness{WallSideWitness{4711, -1, 0.5, {10.0, 20.5}}}};
  d.placement = {0.0, 500.0};
  d.direction = FaceDimensionDirection::BetweenFaces;
  return d;
}

// The exact compact text of `sample()`. `with` cuts pieces out of it by literal match, so spacing
// and number format matter to the cases below as well.
constexpr const char* kSampleText =
    R"({"id":-4500000000000,"level_id":311,"owner_view":null,)"
    R"("witnesses":[{"Point":[0.0,0.0]},{"WallSide":{"wall":4711,"side":-1,"along":0.5,"original":[10.0,20.5]}}],)"
    R"("placement":[0.0,500.0],"direction":"BetweenFaces"})";

TEST(FaceDimension, WritesEveryKeyInOrderAndReadsBack) {
  auto text = json::to_json(sample(), json::JsonLayout::Compact);
  ASSERT_TRUE(text);
  EXPECT_EQ(*text, kSampleText);
  EXPECT_EQ(json::parse<FaceDimension>(std::string_view(kSampleText)).value(), sample());

  FaceDimension owned = sample();
  owned.owner_view = 77;
  auto owned_text = json::to_json(owned, json::JsonLayout::Compact).value();
  // The trailing comma in the searched text makes sure the number ends there, so 770 would not
  // pass.
  EXPECT_NE(owned_text.find(R"("owner_view":77,)"), std::string::npos);
  EXPECT_EQ(json::parse<FaceDimension>(owned_text).value(), owned);
}

TEST(FaceDimension, EmptySectionDocument) {
  EXPECT_EQ(json::to_json(FaceDimensionsDocument{}, json::JsonLayout::Compact).value(),
            R"({"version":1,"dimensions":[]})");
}

// Returns the sample text with the first occurrence of `from` replaced; an empty `to` deletes it.
// A `from` that is absent is reported and then makes `replace` throw std::out_of_range, so a stale
// case cannot pass unnoticed.
std::string with(const std::string& from, const std::string& to) {
  std::string text = kSampleText;
  const auto at = text.find(from);
  EXPECT_NE(at, std::string::npos) << from;
  return text.replace(at, from.size(), to);
}

TEST(FaceDimension, ReadingRules) {
  struct Case {
    const char* what;
    std::string input;
    const char* error;  // nullptr: reads
  };
  // These two have to match the witnesses in the sample text character for character, as `with`
  // searches for them.
  const std::string point = R"({"Point":[0.0,0.0]})";
  const std::string wall =
      R"({"WallSide":{"wall":4711,"side":-1,"along":0.5,"original":[10.0,20.5]}})";
  // Some errors follow from reading in order. Without owner_view the array form has the witnesses
  // in third place, where an integer is expected. A third witness fails because the pair should
  // have closed after the second. With both id and placement missing, id is the one reported. Side
  // 200 fails on reading since it exceeds the int8 maximum of 127, while a side of 2 would read
  // and be caught by the validity test.
  const Case cases[] = {
      {"owner_view left out", with(R"("owner_view":null,)", ""), nullptr},
      {"array form",
       R"([-4500000000000,311,null,[{"Point":[1,2]},{"Missing":[3,4]}],[0,0],"Vertical"])",
       nullptr},
      {"array form without owner_view",
       R"([-4500000000000,311,[{"Point":[1,2]},{"Missing":[3,4]}],[0,0],"Vertical"])",
       "invalid type: sequence, expected i64"},
      {"five-value array", R"([-4500000000000,311,null,[{"Point":[1,2]},{"Missing":[3,4]}],[0,0]])",
       "invalid length 5, expected struct FaceDimension with 6 elements"},
      {"wall side as array", with(wall, R"({"WallSide":[4711,-1,0.5,[10.0,20.5]]})"), nullptr},
      {"one witness", with(point + ",", ""), "invalid length 1, expected an array of length 2"},
      {"three witnesses", with(point, point + "," + point), "trailing characters"},
      {"bare Point", with(point, R"("Point")"),
       "invalid type: unit variant, expected newtype variant"},
      {"bare WallSide", with(point, R"("WallSide")"),
       "invalid type: unit variant, expected struct variant"},
      {"two members", with(point, R"({"Point":[1.0,2.0],"Missing":[1.0,2.0]})"), "expected value"},
      {"unknown variant", with(point, R"({"Line":[1.0,2.0]})"),
       "unknown variant `Line`, expected one of `Point`, `WallSide`, `Missing`"},
      {"direction as object", with(R"("BetweenFaces")", R"({"Vertical":null})"), nullptr},
      {"lower-case direction", with(R"("BetweenFaces")", R"("aligned")"),
       "unknown variant `aligned`, expected one of `Aligned`, `BetweenFaces`, `Horizontal`, "
       "`Vertical`"},
      {"side 200", with(R"("side":-1)", R"("side":200)"),
       "invalid value: integer `200`, expected i8"},
      {"null coordinate", with("[0.0,500.0]", "[null,500.0]"), "invalid type: null, expected f64"},
      {"duplicate id", with(R"("level_id")", R"("id":1,"level_id")"), "duplicate field `id`"},
      {"missing id and placement",
       R"({"level_id":1,"witnesses":[{"Point":[1,2]},{"Point":[1,2]}],"direction":"Aligned"})",
       "missing field `id`"},
      {"missing along", with(R"("along":0.5,)", ""), "missing field `along`"},
  };
  for (const auto& c : cases) {
    auto got = json::parse<FaceDimension>(c.input);
    if (c.error) {
      // ASSERT rather than EXPECT, because the next line takes the error, which exists only when
      // parsing failed.
      ASSERT_FALSE(got) << c.what;
      EXPECT_EQ(got.error().message, c.error) << c.what;
    } else {
      // The streamed message is evaluated only when the expectation fails, so `error()` is not
      // called on a successful result.
      EXPECT_TRUE(got) << c.what << ": " << got.error().display();
    }
  }
}

TEST(FaceDimension, ValidityBand) {
  auto with_id = [](std::int64_t id) {
    FaceDimension d = sample();
    d.id = id;
    return d.is_valid();
  };
  // The band is half open: its first id is valid and its end is not, hence the checks one step
  // either side of both limits.
  EXPECT_TRUE(with_id(kFirstFaceDimensionId));
  EXPECT_TRUE(with_id(kFaceDimensionIdEnd - 1));
  EXPECT_FALSE(with_id(kFaceDimensionIdEnd));
  EXPECT_FALSE(with_id(kFirstFaceDimensionId - 1));

  // Replaces the WallSide witness of the sample; the values are wall, side, along and original
  // point.
  auto with_side = [](WallSideWitness w) {
    FaceDimension d = sample();
    d.witnesses[1] = w;
    return d.is_valid();
  };
  // Both ends of the axis, 0.0 and 1.0, are allowed, and so is the smallest wall id, 1.
  EXPECT_TRUE(with_side({1, 1, 0.0, {0, 0}}));
  EXPECT_TRUE(with_side({1, -1, 1.0, {0, 0}}));
  EXPECT_FALSE(with_side({1, 0, 0.5, {0, 0}}));
  EXPECT_FALSE(with_side({1, 2, 0.5, {0, 0}}));
  EXPECT_FALSE(with_side({0, 1, 0.5, {0, 0}}));
  EXPECT_FALSE(with_side({1, 1, 1.0000001, {0, 0}}));
  EXPECT_FALSE(with_side({1, 1, NAN, {0, 0}}));
  EXPECT_FALSE(with_side({1, 1, 0.5, {INFINITY, 0}}));

  FaceDimension d = sample();
  d.placement[1] = NAN;
  EXPECT_FALSE(d.is_valid());
  // Starts again from a valid sample, since the NaN placement above would already fail the record
  // and hide the witness check.
  d = sample();
  d.witnesses[0] = MissingWitness{{NAN, 0}};
  EXPECT_FALSE(d.is_valid());
}

TEST(FaceDimension, NonFiniteIsRefusedOnWriting) {
  FaceDimension d = sample();
  d.placement[0] = NAN;
  // JSON has no form for NaN, so the writer returns an error instead of a text.
  EXPECT_FALSE(json::to_json(d, json::JsonLayout::Compact));
}

TEST(FaceDimensionsEqual, ComparesNumbersAsNumbers) {
  const std::vector<FaceDimension> one{sample()};
  EXPECT_TRUE(face_dimensions_equal({}, {}));
  EXPECT_TRUE(face_dimensions_equal(one, one));

  std::vector<FaceDimension> two{sample(), sample()};
  // Makes the two records differ; otherwise swapping them would give an equal list and prove
  // nothing about order.
  two[1].id += 1;
  std::vector<FaceDimension> swapped{two[1], two[0]};
  EXPECT_FALSE(face_dimensions_equal(two, swapped));
  EXPECT_FALSE(face_dimensions_equal(one, two));

  std::vector<FaceDimension> zero{sample()}, minus_zero{sample()};
  // The sample's value here is 0.0. The two zeros differ in their bits, so a bytewise comparison
  // would fail this case.
  minus_zero[0].placement[0] = -0.0;
  EXPECT_TRUE(face_dimensions_equal(zero, minus_zero));

  std::vector<FaceDimension> nan{sample()};
  nan[0].placement[1] = NAN;
  // The same list is passed twice: a shortcut that treats identical storage as equal would break
  // this rule.
  EXPECT_FALSE(face_dimensions_equal(nan, nan));

  std::vector<FaceDimension> point{sample()}, missing{sample()};
  // The coordinates equal those of the Point witness being replaced, so the difference lies in the
  // variant alternative alone.
  missing[0].witnesses[0] = MissingWitness{{0.0, 0.0}};
  EXPECT_FALSE(face_dimensions_equal(point, missing));
}

}  // namespace
}  // namespace dorvek
