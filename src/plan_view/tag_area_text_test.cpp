/*
 * Runs format_tag_area over tables of formats and expected strings, then over input that must
 * yield no text. format_of builds a format with a single area under id 7, and a case changes just
 * the settings it is about. The current language is shared state that the formatter reads for the
 * unit text, so the first two tests set it before formatting and leave it at Russian when they
 * end.
 */
#include "src/plan_view/tag_area_text.hpp"

#include <cmath>
#include <limits>

#include <gtest/gtest.h>

#include "src/i18n/language.hpp"

namespace dorvek {
namespace {

// The separator has to be set here: a default TagAreaFormat has none, and format_tag_area would
// return no text for any case.
TagAreaFormat format_of(double area, std::uint32_t decimals, double accuracy) {
  TagAreaFormat f;
  f.areas = {{7, area}};
  f.decimals = decimals;
  f.accuracy = accuracy;
  f.decimal_separator = DecimalSeparator::Point;
  return f;
}

TEST(TagAreaText, RoundsStripsAndSignsAsTheProjectAsks) {
  set_current_language(Language::English);
  // The step case by numbers: 12.34 / 0.05 is 246.8 steps, rounded to 247, and 247 * 0.05 prints
  // as 12.35.
  const struct {
    const char* what;
    TagAreaFormat format;
    const char* expected;
  } cases[] = {
      {"a half rounds away from zero", format_of(12.5, 0, 1), "13"},
      {"a negative half too", format_of(-12.5, 0, 1), "-13"},
      {"to the accuracy's step", format_of(12.34, 2, 0.05), "12.35"},
      {"trailing zeros kept", format_of(20.5, 2, 0.01), "20.50"},
      {"trailing zeros stripped",
       [] {
         auto f = format_of(20.5, 2, 0.01);
         f.strip_trailing_zeros = true;
         return f;
       }(),
       "20.5"},
      {"a whole number loses its point",
       [] {
         // "20.00" loses its zeros up to the point and then the point itself; the zero of 20 stays
         // because the zero loop has already stopped there.
         auto f = format_of(20, 2, 0.01);
         f.strip_trailing_zeros = true;
         return f;
       }(),
       "20"},
      {"nothing to strip without decimals",
       [] {
         // Stripping is skipped when decimals is 0, otherwise "200" would shrink to "2".
         auto f = format_of(200, 0, 1);
         f.strip_trailing_zeros = true;
         return f;
       }(),
       "200"},
      {"no leading zero",
       [] {
         auto f = format_of(0.75, 2, 0.01);
         f.keep_leading_zero = false;
         return f;
       }(),
       ".75"},
      {"no leading zero, comma",
       [] {
         // The leading zero is dropped while the text still has a point, and the comma replaces it
         // afterwards: "0.75", ".75", ",75".
         auto f = format_of(0.75, 2, 0.01);
         f.keep_leading_zero = false;
         f.decimal_separator = DecimalSeparator::Comma;
         return f;
       }(),
       ",75"},
      {"a negative keeps its zero",
       [] {
         // The text is "-0.75", which does not start with "0.", so the zero is not removed.
         auto f = format_of(-0.75, 2, 0.01);
         f.keep_leading_zero = false;
         return f;
       }(),
       "-0.75"},
      {"plus sign on a positive",
       [] {
         auto f = format_of(3, 0, 1);
         f.plus_sign = true;
         return f;
       }(),
       "+3"},
      {"no plus on zero",
       [] {
         auto f = format_of(0, 0, 1);
         f.plus_sign = true;
         return f;
       }(),
       "0"},
      {"a small negative rounded to zero shows no minus", format_of(-0.2, 0, 1), "0"},
      {"factor into the display unit and a unit with a space",
       [] {
         // 100 * 0.09290304 is 9.290304, or 92.9 steps of 0.1, which rounds to 93 and prints as
         // 9.3.
         auto f = format_of(100, 1, 0.1);
         f.factor = 0.09290304;
         f.unit_text = "m²";
         f.space_before_unit = true;
         return f;
       }(),
       "9.3 m²"},
  };
  for (const auto& c : cases) EXPECT_EQ(format_tag_area(c.format, 7), c.expected) << c.what;
  set_current_language(Language::Russian);
}

TEST(TagAreaText, MetricUnitsInCyrillicOnlyInRussian) {
  const struct {
    Language language;
    const char* unit;
    const char* expected;
  } cases[] = {
      {Language::Russian, "m²", "5м²"},   {Language::Russian, "cm²", "5см²"},
      {Language::Russian, "mm²", "5мм²"}, {Language::Russian, "m2", "5m2"},
      {Language::Russian, "ft²", "5ft²"}, {Language::English, "m²", "5m²"},
      {Language::German, "mm²", "5mm²"},
  };
  for (const auto& c : cases) {
    set_current_language(c.language);
    auto f = format_of(5, 0, 1);
    f.unit_text = c.unit;
    EXPECT_EQ(format_tag_area(f, 7), c.expected) << c.unit;
  }
  set_current_language(Language::Russian);
}

TEST(TagAreaText, NoTextWithoutAFormatAnAreaOrAFiniteStep) {
  auto no_separator = format_of(5, 0, 1);
  no_separator.decimal_separator.reset();
  EXPECT_EQ(format_tag_area(no_separator, 7), std::nullopt);
  EXPECT_EQ(format_tag_area(format_of(5, 0, 1), 8), std::nullopt);
  const double nan = std::numeric_limits<double>::quiet_NaN();
  // NaN is refused by the "not greater than zero" test, infinity by the finiteness test.
  for (double accuracy : {0.0, -0.5, nan, std::numeric_limits<double>::infinity()})
    EXPECT_EQ(format_tag_area(format_of(5, 0, accuracy), 7), std::nullopt) << accuracy;
  EXPECT_EQ(format_tag_area(format_of(nan, 0, 1), 7), std::nullopt);
  // Area and step are both finite here, but their quotient overflows to infinity, so the check on
  // the result refuses it.
  EXPECT_EQ(format_tag_area(format_of(1e308, 0, 1e-308), 7), std::nullopt);
  // More decimals than are written are cut to the most.
  const auto wide = format_tag_area(format_of(1, 70000, 1), 7);
  ASSERT_TRUE(wide);
  // The "1" and the point, then the 65535 decimals that are the most written.
  EXPECT_EQ(wide->size(), 2u + 65535u);
  EXPECT_EQ(wide->substr(0, 4), "1.00");
  EXPECT_EQ(wide->find_first_not_of('0', 2), std::string::npos);
  // The smallest double's every digit is written, then zeros.
  const auto tiny = format_tag_area(format_of(5e-324, 1200, 5e-324), 7);
  ASSERT_TRUE(tiny);
  EXPECT_EQ(tiny->size(), 2u + 1200u);
  // The smallest double is 2^-1074 and needs 1074 decimals, so of 1200 the last 126 are zeros.
  EXPECT_EQ(tiny->substr(tiny->size() - 80), std::string(80, '0'));
  EXPECT_NE(tiny->find_first_not_of("0.", 0), std::string::npos);
}

}  // namespace
}  // namespace dorvek
