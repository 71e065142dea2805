/*
 * Checks how length formats are read from options and units, how one is chosen, and what text they
 * give. The helpers build a well-formed options object and wrap it in map entries and a units
 * object, and each refusal case then spoils one thing in it. The formatting cases skip the reading
 * and set the fields of a format directly, so a failure there points to the text steps alone.
 */
#include "quelmar/access/length_format.hpp"

#include <gtest/gtest.h>

#include "quelmar/access/access_test_support.hpp"

namespace quelmar {
namespace {

using namespace quelmar::testing;

// Wraps the text in an object because a type id is stored as an object with an "m_typeId" field,
// not as a bare string.
ArchiveValue type_id(const std::string& text) {
  return ArchiveValue(object(12, {named("m_typeId", av::Str{text})}));
}

// The baseline is accepted as it stands, so a refused variant can be blamed on its one change. The
// two parameters cover the unit and the step, the values that the tests vary most often.
FieldList options_fields(const std::string& unit = "millimeters-1.0.1", double accuracy = 0.5) {
  return {named("m_bUseDefault", av::Bool{false}),
          named("m_bUseGrouping", av::Bool{false}),
          named("m_roundingMethod", int_value(0)),
          named("m_unitTypeId", type_id("autodesk.unit.unit:" + unit)),
          named("m_symbolTypeId", type_id("autodesk.unit.symbol:mm-1.0.1")),
          named("m_accuracy", av::F64{accuracy}),
          named("m_bSuppressSpaces", av::Bool{true}),
          named("m_bSuppressTrailingZeros", av::Bool{false}),
          named("m_bUsePlusPrefix", av::Bool{false}),
          named("m_bSuppressLeadingZeros", av::Bool{true})};
}

// The version suffix is dropped from both names: "millimeters-1.0.1" finds the scale 1.0 and
// "mm-1.0.1" leaves "mm". The feet case has no suffix and is found as well. Suppressed spaces and
// leading zeros are on while trimming is off, so swapping one of them with trimming would show.
TEST(FromFormatOptions, ReadsUnitSymbolStepAndFlags) {
  const auto format =
      LinearDimensionFormat::from_format_options(object(12, options_fields()), true);
  ASSERT_TRUE(format);
  EXPECT_EQ(format->mm_per_unit, 1.0);
  EXPECT_EQ(format->symbol, "mm");
  EXPECT_EQ(format->increment, 0.5);
  EXPECT_EQ(format->decimals, 1u);
  EXPECT_TRUE(format->no_space);
  EXPECT_FALSE(format->trim_zeros);
  EXPECT_TRUE(format->omit_leading_zero);
  EXPECT_TRUE(format->comma);
  const auto feet =
      LinearDimensionFormat::from_format_options(object(12, options_fields("feet", 0.01)), false);
  ASSERT_TRUE(feet);
  EXPECT_EQ(feet->mm_per_unit, 304.8);
  EXPECT_EQ(feet->decimals, 2u);
}

TEST(FromFormatOptions, RefusesWhatItCannotFormat) {
  struct Case {
    const char* what;
    FieldList fields;
  };
  // Appends a second field of the same name instead of replacing the first. That works as an
  // override because lookup takes the last field of a name.
  auto with = [](FieldList f, const char* name, ArchiveValue v) {
    f.push_back(named(name, std::move(v)));
    return f;
  };
  const Case cases[] = {
      {"uses the default", with(options_fields(), "m_bUseDefault", av::Bool{true})},
      {"grouping", with(options_fields(), "m_bUseGrouping", av::Bool{true})},
      {"rounding method 1", with(options_fields(), "m_roundingMethod", int_value(1))},
      {"unknown unit", options_fields("fathoms")},
      {"zero step", options_fields("millimeters", 0)},
      {"negative step", options_fields("millimeters", -1)},
      {"flag not a Bool", with(options_fields(), "m_bUsePlusPrefix", int_value(0))},
  };
  for (const Case& c : cases)
    EXPECT_FALSE(LinearDimensionFormat::from_format_options(object(12, c.fields), false)) << c.what;
}

// Without a value for second the field is left out altogether, which gives the entry that has a
// name but no options.
ArchiveValue format_entry(const std::string& spec, std::optional<FieldList> second) {
  FieldList fields = {named("first", type_id(spec))};
  if (second) fields.push_back(named("second", ArchiveValue(object(12, *second))));
  return ArchiveValue(object(12, std::move(fields)));
}

Object units_element(ArchiveValue decimal_symbol, std::vector<ArchiveValue> entries) {
  Object units = object(12, {named("m_decimalSymbol", std::move(decimal_symbol)),
                             named("m_formatOptionsMap", list(std::move(entries)))});
  return object(12, {named("m_units", ArchiveValue(std::move(units)))});
}

// In the good case the reader must step over a bare integer and an area entry before it reaches
// the length entry. Both the outer flag and the flag inside the format must be set, since the
// symbol value 1 is passed on to each.
TEST(LengthFormatOfUnits, TheFirstLengthEntryDecides) {
  const auto good = length_format_of_units(units_element(
      int_value(1), {int_value(3), format_entry("autodesk.spec.aec:area-2.0.0", options_fields()),
                     format_entry("autodesk.spec.aec:length-2.0.0", options_fields())}));
  ASSERT_TRUE(good);
  EXPECT_TRUE(good->comma);
  ASSERT_TRUE(good->format);
  EXPECT_TRUE(good->format->comma);

  EXPECT_FALSE(length_format_of_units(units_element(
      int_value(2), {format_entry("autodesk.spec.aec:length-2.0.0", options_fields())})))
      << "decimal symbol 2";
  // The second entry is complete, so this fails if the reader goes on searching after a length
  // entry without options.
  EXPECT_FALSE(length_format_of_units(units_element(
      int_value(0), {format_entry("autodesk.spec.aec:length-2.0.0", std::nullopt),
                     format_entry("autodesk.spec.aec:length-2.0.0", options_fields())})))
      << "first length entry without second";
  EXPECT_FALSE(length_format_of_units(
      units_element(int_value(0), {format_entry("other.prefix:length-2.0.0", options_fields())})))
      << "another prefix names nothing";

  // An unknown unit spoils only the format: the outer result exists, with its comma flag, and the
  // inner one is empty.
  auto unreadable = options_fields("fathoms");
  const auto partial = length_format_of_units(
      units_element(int_value(0), {format_entry("autodesk.spec.aec:length", unreadable)}));
  ASSERT_TRUE(partial);
  EXPECT_FALSE(partial->comma);
  EXPECT_FALSE(partial->format);
}

// The preferred format starts with its comma on, yet comes back with it off when there are no
// units: its own flag never counts. Its symbol stays "m", which shows that nothing else is
// replaced. With no preferred format, units whose own format is missing give nothing.
TEST(ChooseLengthFormat, PreferredFormatTakesTheUnitsComma) {
  LinearDimensionFormat preferred;
  preferred.comma = true;
  preferred.symbol = "m";
  const auto alone = choose_length_format(preferred, std::nullopt);
  ASSERT_TRUE(alone);
  EXPECT_FALSE(alone->comma);
  EXPECT_EQ(alone->symbol, "m");
  LinearDimensionFormat units_format;
  units_format.symbol = "mm";
  const UnitsLengthFormat units{true, units_format};
  EXPECT_TRUE(choose_length_format(preferred, units)->comma);
  EXPECT_EQ(choose_length_format(std::nullopt, units)->symbol, "mm");
  EXPECT_FALSE(choose_length_format(std::nullopt, UnitsLengthFormat{true, std::nullopt}));
  EXPECT_FALSE(choose_length_format(std::nullopt, std::nullopt));
}

// Each flag changes the text in a way the case shows on its own.
TEST(FormatLength, RoundsThenTrimsDecoratesAndAddsTheSymbol) {
  struct Case {
    LinearDimensionFormat format;
    double millimetres;
    std::string text;
  };
  // The defaults mean one millimetre per unit, a step of 1 and no decimals.
  const LinearDimensionFormat mm{};
  LinearDimensionFormat metres;
  metres.mm_per_unit = 1000;
  metres.increment = 0.01;
  metres.decimals = 2;
  // Each variant copies a base and changes one field, so its text differs from the base's for that
  // reason alone.
  LinearDimensionFormat trimmed = metres;
  trimmed.trim_zeros = true;
  LinearDimensionFormat leading = metres;
  leading.omit_leading_zero = true;
  LinearDimensionFormat comma = metres;
  comma.comma = true;
  LinearDimensionFormat plus = mm;
  plus.plus = true;
  LinearDimensionFormat symbol = metres;
  symbol.symbol = "m";
  LinearDimensionFormat tight = symbol;
  tight.no_space = true;
  LinearDimensionFormat fives;
  // With a step of 5, 1232.4 is 246.48 steps and goes down to 246, or 1230; 1232.5 is 246.5 steps
  // and goes up to 247, or 1235.
  fives.increment = 5;
  const std::vector<Case> cases = {
      {mm, 1234.5, "1235"},                      // half away from zero
      {mm, -1234.5, "-1235"},  {mm, -0.4, "0"},  // no negative zero
      {fives, 1232.4, "1230"},                   // rounded to the increment
      {fives, 1232.5, "1235"}, {metres, 1234.5, "1.23"}, {metres, 300, "0.30"},
      {trimmed, 300, "0.3"},   {trimmed, 2000, "2"},     {leading, 300, ".30"},
      {leading, 1300, "1.30"}, {comma, 1234.5, "1,23"},  {plus, 12, "+12"},
      {plus, 0, "0"},          {plus, -12, "-12"},       {symbol, 1500, "1.50 m"},
      {tight, 1500, "1.50m"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(c.format.format_length(c.millimetres), c.text) << c.millimetres;
  }
}

}  // namespace
}  // namespace quelmar
