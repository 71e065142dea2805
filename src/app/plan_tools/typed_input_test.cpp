/*
 * Checks the typed-value path in stages: text to number, key events to texts, texts to a point, a
 * change of kind or reference, and the readout beside the pointer. The point and readout tests
 * write the text fields directly instead of sending keys, so they can hold texts that accept()
 * would drop, such as "nan". Each test builds its own TypedInput. The readout test alone also sets
 * the current language, which lives outside that object.
 */
#include "src/app/plan_tools/typed_input.hpp"

#include <cmath>
#include <numbers>

#include <gtest/gtest.h>

#include "src/i18n/language.hpp"

namespace dorvek {
namespace {

using State = TypedNumber::State;

TEST(TypedNumber, ReadsDecimalsAndRefusesTheRest) {
  struct Case {
    const char* text;
    State state;
    double value;
  } cases[] = {
      {"", State::Absent, 0},       {"250", State::Value, 250},   {"1,5", State::Value, 1.5},
      {"+5", State::Value, 5},      {"-45", State::Value, -45},   {"-0", State::Value, 0},
      {"12a", State::Invalid, 0},   {"1,2,3", State::Invalid, 0}, {"1e308", State::Value, 1e308},
      {"1e309", State::Invalid, 0}, {"nan", State::Invalid, 0},   {"inf", State::Invalid, 0},
      {"+", State::Invalid, 0},     {"-", State::Invalid, 0},     {".", State::Invalid, 0},
      {"--1", State::Invalid, 0},
  };
  for (const Case& c : cases) {
    const TypedNumber n = parse_typed_number(c.text);
    EXPECT_EQ(n.state, c.state) << c.text;
    // The value column counts only for readable rows; the 0 beside an absent or invalid state is
    // filler and is not compared.
    if (c.state == State::Value) {
      EXPECT_DOUBLE_EQ(n.value, c.value) << c.text;
    }
  }
}

TEST(TypedInput, KeysAppendOnlyNumberTextAndTabOnlyForTwoValues) {
  using K = TypedKeyEvent::Kind;
  TypedInput in;
  // A two-value kind is set first because Tab switches texts only for those; the default Distance
  // kind would ignore it.
  in.reset(TypedInputKind::LengthAngle);
  // A whole event with a letter is dropped: "1e3" and "12a" cannot be typed.
  in.accept({{K::Text, "30"}, {K::Text, "1e3"}, {K::Text, "12a"}, {K::Text, "00"}});
  // "30" and "00" are joined, while the two events holding letters between them leave no digits
  // behind.
  EXPECT_EQ(in.first_text, "3000");
  // The first Tab moves to the second text, so "90" lands there. The last Tab is a held key: if it
  // counted, the input would be back on the first text.
  in.accept({{K::Tab, ""}, {K::Text, "90"}, {K::Tab, "", true}});
  EXPECT_TRUE(in.second_active) << "a repeated Tab is ignored";
  EXPECT_EQ(in.second_text, "90");
  // More Backspaces than characters, one of them a repeat: the text has to end up empty and the
  // extra key must do no harm.
  in.accept({{K::Backspace, ""}, {K::Backspace, "", true}, {K::Backspace, ""}});
  EXPECT_EQ(in.second_text, "");

  TypedInput distance;
  distance.accept({{K::Tab, ""}, {K::Text, "5"}});
  EXPECT_FALSE(distance.second_active);
  EXPECT_EQ(distance.first_text, "5");
}

TEST(TypedInput, PointsFromTheAnchor) {
  struct Case {
    const char* name;
    TypedInputKind kind;
    TypedPoint reference;
    const char* first;
    const char* second;
    LengthUnit unit;
    TypedPoint pointer;
    // No value means the input must be refused, not that the result is unimportant.
    std::optional<TypedPoint> expected;
  } cases[] = {
      {"length along the pointer",
       TypedInputKind::Distance,
       {},
       "1000",
       "",
       LengthUnit::Mm,
       {10, 0},
       TypedPoint{1000, 0}},
      {"metres with a comma",
       TypedInputKind::Distance,
       {},
       "1,5",
       "",
       LengthUnit::M,
       {0, 7},
       TypedPoint{0, 1500}},
      {"no direction on the anchor",
       TypedInputKind::Distance,
       {},
       "500",
       "",
       LengthUnit::Mm,
       {0, 0},
       std::nullopt},
      {"negative length",
       TypedInputKind::Distance,
       {},
       "-500",
       "",
       LengthUnit::Mm,
       {1, 0},
       std::nullopt},
      {"negative zero",
       TypedInputKind::Distance,
       {},
       "-0",
       "",
       LengthUnit::Mm,
       {1, 0},
       std::nullopt},
      {"three numbers",
       TypedInputKind::Distance,
       {},
       "1,2,3",
       "",
       LengthUnit::Mm,
       {1, 0},
       std::nullopt},
      {"past 10 km",
       TypedInputKind::Distance,
       {},
       "10001",
       "",
       LengthUnit::M,
       {1, 0},
       std::nullopt},
      {"10 km itself",
       TypedInputKind::Distance,
       {},
       "10000",
       "",
       LengthUnit::M,
       {1, 0},
       TypedPoint{10'000'000, 0}},
      {"huge digits",
       TypedInputKind::Distance,
       {},
       "1308",
       "",
       LengthUnit::M,
       {1, 0},
       TypedPoint{1'308'000, 0}},
      {"length and angle",
       TypedInputKind::LengthAngle,
       {},
       "3000",
       "90",
       LengthUnit::Mm,
       {-50, -80},
       TypedPoint{0, 3000}},
      {"angle only keeps the pointer's distance",
       TypedInputKind::LengthAngle,
       {},
       "",
       "-90",
       LengthUnit::Mm,
       {30, 40},
       TypedPoint{0, -50}},
      {"angle from the previous wall",
       TypedInputKind::LengthRelativeAngle,
       {std::numbers::pi / 2, 0},
       "100",
       "90",
       LengthUnit::Mm,
       {5, 5},
       TypedPoint{-100, 0}},
      {"width only, to the lower left",
       TypedInputKind::WidthDepth,
       {},
       "2000",
       "",
       LengthUnit::Mm,
       {-10, -300},
       TypedPoint{-2000, -300}},
      {"zero depth",
       TypedInputKind::WidthDepth,
       {},
       "2000",
       "",
       LengthUnit::Mm,
       {-10, 0},
       std::nullopt},
      {"angle turns the reference",
       TypedInputKind::Angle,
       {100, 0},
       "90",
       "",
       LengthUnit::Mm,
       {3, 3},
       TypedPoint{0, 100}},
      {"angle of NaN",
       TypedInputKind::Angle,
       {100, 0},
       "nan",
       "",
       LengthUnit::Mm,
       {3, 3},
       std::nullopt},
      {"feet",
       TypedInputKind::Distance,
       {},
       "10",
       "",
       LengthUnit::Ft,
       {0, -1},
       TypedPoint{0, -3048}},
  };
  for (const Case& c : cases) {
    TypedInput in;
    in.reset(c.kind, c.reference);
    in.first_text = c.first;
    in.second_text = c.second;
    // The anchor is the origin, so an expected point is also the offset. With only -90 typed, the
    // pointer at (30, 40) supplies the length 50, giving (0, -50). A relative 90 on a wall heading
    // of pi/2 makes 180 degrees, so length 100 gives (-100, 0). A typed width of 2000 takes its
    // sign from the pointer's x of -10.
    const auto got = in.resolve_point({0, 0}, c.pointer, c.unit);
    // Must be an ASSERT: it leaves the test on a mismatch, before the lines below dereference an
    // expected point that is not there.
    ASSERT_EQ(got.has_value(), c.expected.has_value()) << c.name;
    if (got) {
      // Compared with a tolerance because the cosine of 90 degrees is not exactly zero in floating
      // point.
      EXPECT_NEAR((*got)[0], (*c.expected)[0], 1e-6) << c.name;
      EXPECT_NEAR((*got)[1], (*c.expected)[1], 1e-6) << c.name;
    }
  }
}

TEST(TypedInput, APhaseChangeClearsWhatWasTyped) {
  TypedInput in;
  in.reset(TypedInputKind::Angle, {1, 0});
  in.first_text = "45";
  in.follow(TypedInputKind::Angle, {1, 0});
  EXPECT_EQ(in.first_text, "45");
  // Only the reference differs here, and that alone has to clear the text.
  in.follow(TypedInputKind::Angle, {0, 1});
  EXPECT_EQ(in.first_text, "");
  in.first_text = "5";
  // The reference is unchanged this time, so the clearing comes from the new kind alone.
  in.follow(TypedInputKind::Distance, {0, 1});
  EXPECT_FALSE(in.pending());
}

TEST(TypedInput, ReadoutShowsMeasuredOrTypedValues) {
  // The expected strings are Russian, so the language is set before the first readout is
  // formatted.
  set_current_language(Language::Russian);
  TypedInput in;
  in.first_text = "250";
  EXPECT_EQ(format_tool_readout(in, LengthUnit::Cm, {0, 0}, {10, 10}), "250 см  (∠45.0°)");
  in.reset(TypedInputKind::LengthAngle);
  in.second_text = "30";
  in.second_active = true;
  // The length was not typed, so the measured 1000 stands in for it beside the typed angle.
  EXPECT_EQ(format_tool_readout(in, LengthUnit::Mm, {0, 0}, {0, 1000}),
            "Длина 1000 мм   [От оси X 30°]");
  // The brackets follow the active text even when it is still empty.
  in.second_active = false;
  EXPECT_EQ(format_tool_readout(in, LengthUnit::Mm, {0, 0}, {0, 1000}),
            "[Длина 1000 мм]   От оси X 30°   Tab");
}

}  // namespace
}  // namespace dorvek
