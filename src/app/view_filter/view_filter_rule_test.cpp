/*
 * Runs the filter rules against a fake element whose fields each test fills in. Some tests check
 * the text a label picks, others the verdict of a whole rule, so that a failure shows which of the
 * two steps went wrong.
 */
#include "src/app/view_filter/view_filter_rule.hpp"

#include <gtest/gtest.h>

namespace dorvek {
namespace {

// Starts as a named wall with no quantities, phases, level or parameters, so a test sets just what
// it is about and the rest counts as missing.
struct FakeElement final : FilterElement {
  std::string category = "Стены";
  std::string name = "Базовая стена";
  std::optional<double> length, volume, area;
  std::optional<std::int64_t> own_phase, catalogued_phase;
  std::optional<std::string> level;
  std::vector<std::pair<std::string, std::string>> own, type;

  std::string category_label() const override { return category; }
  std::string display_name() const override { return name; }
  std::optional<double> length_ft() const override { return length; }
  std::optional<double> volume_ft3() const override { return volume; }
  std::optional<double> area_ft2() const override { return area; }
  std::optional<std::int64_t> own_phase_parameter() const override { return own_phase; }
  std::optional<std::int64_t> catalog_phase() const override { return catalogued_phase; }
  std::string phase_name(std::int64_t id) const override {
    // Has to answer -1 with "Нет", as the interface promises, because that id is asked for when an
    // element has no phase at all.
    return id == -1 ? "Нет" : (id == 5 ? "Новая конструкция" : "Существующие");
  }
  std::optional<std::string> level_name() const override { return level; }
  std::vector<std::pair<std::string, std::string>> own_parameters() const override { return own; }
  std::vector<std::pair<std::string, std::string>> type_parameters() const override { return type; }
};

// Builds an enabled rule without setting a category, so that the label, operator and value alone
// decide in most tests.
ViewFilterRule rule(std::string label, FilterOp op, std::string value) {
  ViewFilterRule r;
  r.enabled = true;
  r.param_label = std::move(label);
  r.op = op;
  r.value = std::move(value);
  return r;
}

TEST(ViewFilterRuleTest, IsEmptyMatchesAMissingOrBlankMark) {
  // Three states of the mark: no such parameter, three spaces, and "W1". The first two both end up
  // as empty text after trimming.
  FakeElement no_mark, blank, marked;
  blank.own = {{"Марка", "   "}};
  marked.own = {{"Марка", "W1"}};
  // The value plays no part in this operator, as its text says.
  const ViewFilterRule r = rule("Марка", FilterOp::IsEmpty, "ignored");
  EXPECT_TRUE(rule_matches(r, no_mark));
  EXPECT_TRUE(rule_matches(r, blank));
  EXPECT_FALSE(rule_matches(r, marked));
}

TEST(ViewFilterRuleTest, LabelsAreTrimmedAndLowerCasedAndQuantitiesConverted) {
  FakeElement wall;
  wall.length = 10;  // feet: 3048.0 mm
  wall.volume = 100;
  wall.area = 10;
  EXPECT_EQ(filter_value_text(wall, "длина"), "3048.0");
  // 100 cubic feet × 0.028316846592 is 2.8317, rounded to "2.832". Both spellings of the label,
  // with ё and with е, have to work, since lower-casing does not make them one.
  EXPECT_EQ(filter_value_text(wall, "объём"), "2.832");
  EXPECT_EQ(filter_value_text(wall, "объем"), "2.832");
  EXPECT_EQ(filter_value_text(wall, "площадь"), "0.929");
  // The spaces and the capital letter go only through rule_matches, which normalises the label;
  // filter_value_text expects it already done.
  EXPECT_TRUE(rule_matches(rule("  Длина ", FilterOp::Equals, "3048.0"), wall));
  FakeElement none;
  EXPECT_EQ(filter_value_text(none, "длина"), "");
}

TEST(ViewFilterRuleTest, NumberComparisonsReadTheFirstWordWithACommaAsPoint) {
  FakeElement wall;
  // The value reads as 3000: the comma becomes a point and the unit after the space is dropped.
  wall.own = {{"длина стены", "3000,0 мм"}};
  struct Case {
    FilterOp op;
    const char* value;
    bool matches;
  };
  // "+2.5e3" is 2500 and so lies below 3000. "3000" against LessThan shows that the comparison is
  // strict, and "около 2" fails because its first word is no number, even though a number follows.
  for (const Case& c :
       {Case{FilterOp::GreaterThan, "2,5", true}, Case{FilterOp::GreaterThan, "2,5 м", true},
        Case{FilterOp::GreaterThan, "+2.5e3", true}, Case{FilterOp::LessThan, "3000.5", true},
        Case{FilterOp::LessThan, "3000", false}, Case{FilterOp::GreaterThan, "около 2", false},
        Case{FilterOp::GreaterThan, "", false}, Case{FilterOp::GreaterThan, "+-1", false}}) {
    EXPECT_EQ(rule_matches(rule("Длина стены", c.op, c.value), wall), c.matches) << c.value;
  }
  FakeElement text;
  text.own = {{"длина стены", "не число"}};
  EXPECT_FALSE(rule_matches(rule("длина стены", FilterOp::LessThan, "5"), text));
}

TEST(ViewFilterRuleTest, EmptyValuesContainNothingButDifferFromEveryNonEmptyText) {
  FakeElement wall;
  EXPECT_FALSE(rule_matches(rule("имя", FilterOp::Contains, ""), wall));
  // Matches "Базовая стена" in spite of the capitals, because both sides are lower-cased, Cyrillic
  // included.
  EXPECT_TRUE(rule_matches(rule("имя", FilterOp::Contains, "БАЗОВАЯ"), wall));
  EXPECT_TRUE(rule_matches(rule("имя", FilterOp::NotEquals, ""), wall));
  FakeElement unnamed;
  unnamed.name = "";
  // Both sides are empty here and thus equal, so NotEquals fails.
  EXPECT_FALSE(rule_matches(rule("имя", FilterOp::NotEquals, ""), unnamed));
}

TEST(ViewFilterRuleTest, CategoryAndEnabledGateTheTest) {
  FakeElement window;
  window.category = "Окна";
  ViewFilterRule r = rule("имя", FilterOp::Contains, "стена");
  // The name still contains "стена", so the category alone causes the refusal, and changing it to
  // "Окна" turns the same rule into a match.
  r.category = "Двери";
  EXPECT_FALSE(rule_matches(r, window));
  r.category = "Окна";
  EXPECT_TRUE(rule_matches(r, window));
  r.enabled = false;
  EXPECT_FALSE(rule_matches(r, window));
  EXPECT_EQ(filter_value_text(window, "категория"), "Окна");
}

TEST(ViewFilterRuleTest, PhaseFromTheOwnParameterThenTheCatalogThenNone) {
  FakeElement e;
  // With neither phase set, the lookup falls back to -1, whose name "Нет" equals the rule's value
  // once lower-cased.
  EXPECT_TRUE(rule_matches(rule("Стадия", FilterOp::Equals, "нет"), e));
  e.catalogued_phase = 7;
  EXPECT_EQ(filter_value_text(e, "стадия возведения"), "Существующие");
  // The catalog's phase 7 stays set, so the new answer shows that the element's own parameter goes
  // first.
  e.own_phase = 5;
  EXPECT_EQ(filter_value_text(e, "стадия"), "Новая конструкция");
}

TEST(ViewFilterRuleTest, OtherLabelsSearchOwnParametersThenTheType) {
  FakeElement e;
  // "Марка" stands in both lists with different values, to show which one wins; "Огнестойкость" is
  // found on the type alone.
  e.type = {{"Огнестойкость", "EI 60"}, {"Марка", "тип"}};
  e.own = {{"Марка", "W7"}};
  e.level = "Этаж 1";
  EXPECT_EQ(filter_value_text(e, "марка"), "W7");
  EXPECT_EQ(filter_value_text(e, "огнестойкость"), "EI 60");
  EXPECT_EQ(filter_value_text(e, "уровень"), "Этаж 1");
  // An unknown label gives empty text rather than an error, so to a rule it looks just like a
  // blank parameter.
  EXPECT_EQ(filter_value_text(e, "нет такого"), "");
}

}  // namespace
}  // namespace dorvek
