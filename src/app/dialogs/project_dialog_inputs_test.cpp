// What the project dialogs make of typed and stored texts: the levels
// dialog's elevation and its next offer, the units dialog's pick for a
// stored label.

#include <cmath>
#include <optional>
#include <string>

#include <gtest/gtest.h>

#include "src/app/dialogs/level_entry.hpp"
#include "src/app/dialogs/unit_choices.hpp"
#include "src/i18n/language.hpp"
#include "src/i18n/tr.hpp"

namespace dorvek {
namespace {

TEST(LevelEntryTest, ElevationIsOneFiniteNumberInMillimetres) {
  const struct {
    std::string typed;
    std::optional<double> mm;
  } cases[] = {
      {"3300", 3300.0},        {"  -1200.5 ", -1200.5},
      {"3300,5", 3300.5},                                  // a comma is the decimal mark
      {"+4500", 4500.0},       {"\u00a0 6600\t", 6600.0},  // trimmed of Unicode blanks
      {"3 300", std::nullopt},                             // an inner blank is no digit grouping
      {"", std::nullopt},      {"   ", std::nullopt},
      {"abc", std::nullopt},   {"12мм", std::nullopt},
      {"1,2,3", std::nullopt}, {"+-5", std::nullopt},
      {"inf", std::nullopt},   {"nan", std::nullopt},
      {"1e5", std::nullopt},   {std::string(400, '9'), std::nullopt},  // beyond a double
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.typed);
    const std::optional<double> mm = parse_level_elevation_mm(c.typed);
    ASSERT_EQ(mm.has_value(), c.mm.has_value());
    if (mm) {
      EXPECT_DOUBLE_EQ(*mm, *c.mm);
    }
  }
}

TEST(LevelEntryTest, NextOfferFollowsTheCreatedLevel) {
  set_current_language(Language::Russian);
  EXPECT_EQ(next_level_name(3), "Этаж 4");
  EXPECT_EQ(next_level_elevation(6600), "9900");
  EXPECT_EQ(next_level_elevation(3300.4), "6600");
  EXPECT_EQ(next_level_elevation(-3300), "0");
}

TEST(UnitChoicesTest, StoredLabelsPickTheirRowChoiceAndUnknownOnesNone) {
  set_current_language(Language::Russian);
  EXPECT_EQ(unit_choice_index(UnitRow::Area, "мм²"), 2u);
  EXPECT_EQ(unit_choice_index(UnitRow::Volume, "л"), 1u);
  EXPECT_EQ(unit_choice_index(UnitRow::Angle, "Радианы (рад)"), 1u);
  EXPECT_EQ(unit_choice_index(UnitRow::Slope, "Отношение (1:N)"), 3u);
  // The same label in two rows belongs to each.
  EXPECT_EQ(unit_choice_index(UnitRow::Slope, "Градусы (°)"), 2u);
  EXPECT_EQ(unit_choice_index(UnitRow::Angle, "Градусы (°)"), 0u);
  // A label of another row, an empty one, a near miss: unknown.
  EXPECT_EQ(unit_choice_index(UnitRow::Area, "м³"), std::nullopt);
  EXPECT_EQ(unit_choice_index(UnitRow::Volume, ""), std::nullopt);
  EXPECT_EQ(unit_choice_index(UnitRow::Area, "м2"), std::nullopt);
  for (UnitRow row : {UnitRow::Area, UnitRow::Volume, UnitRow::Angle, UnitRow::Slope})
    EXPECT_FALSE(unit_row_choices(row).empty());
}

// A label stored in another interface language (the defaults store the
// translation) is still known once that language is chosen.
TEST(UnitChoicesTest, TranslatedStoredLabelIsKnownInItsLanguage) {
  set_current_language(Language::English);
  const std::string english(tr("Радианы (рад)"));
  ASSERT_NE(english, "Радианы (рад)");
  EXPECT_EQ(unit_choice_index(UnitRow::Angle, english), 1u);
  set_current_language(Language::Russian);
}

}  // namespace
}  // namespace dorvek
