#include "src/i18n/category_labels.hpp"

#include <cmath>
#include <string_view>
#include <vector>

#include <gtest/gtest.h>

namespace dorvek {
namespace {

TEST(CategoryMatchesTextTest, MatchesInAnyLanguage) {
  struct Case {
    const char* name;
    const char* query;
    bool matches;
  };
  const Case cases[] = {
      {"Двери", "двер", true},
      {"Двери", "door", true},   // English column "Doors"
      {"Двери", "Door", false},  // the query is not lower-cased here
      {"Стены", "wall", true},
      {"Стены", "wänd", true},
      {"Стены", "墙", true},
      {"Стены", "", true},
      {"Стены", "door", false},
      {"Мои стены", "стены", true},  // not a category key: its own text only
      {"Мои стены", "wall", false},
      {"Обобщённые модели", "generic", true},
      {"Несущие колонны", "tragwerks", true},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(category_matches_text(c.name, c.query), c.matches) << c.name << " / " << c.query;
  }
}

TEST(CategoryKeysNamedTest, AShownNameLeadsBackToItsKeys) {
  struct Case {
    const char* name;
    std::vector<std::string_view> keys;
  };
  const Case cases[] = {
      {"Walls", {"Стены"}},
      {"Wände", {"Стены"}},
      {"Стены", {"Стены"}},
      {"墙", {"Стены"}},
      // Two keys share one English name: both come back.
      {"Structural Framing", {"Каркас несущий", "Несущий каркас"}},
      // A label of the editor's own vocabulary outside the category table.
      {"Other", {"Прочее"}},
      {"walls", {}},  // exact names only
      {"Walls ", {}},
      {"", {}},
      {"Nothing of the kind", {}},
  };
  for (const Case& c : cases) EXPECT_EQ(category_keys_named(c.name), c.keys) << c.name;
}

TEST(StaticCategoryLabelTest, FoldsKnownLabels) {
  EXPECT_EQ(static_category_label("Стены"), "Стены");
  EXPECT_EQ(static_category_label("Сборные элементы"), "Сборные элементы");
  EXPECT_EQ(static_category_label("Обобщенные модели"), "Обобщённые модели");
  EXPECT_EQ(static_category_label("стены"), "Прочее");
  EXPECT_EQ(static_category_label("Стены "), "Прочее");
  EXPECT_EQ(static_category_label(""), "Прочее");
  // The result is the program's own constant, not a view of the argument.
  std::string owned = "Двери";
  std::string_view label = static_category_label(owned);
  EXPECT_NE(label.data(), owned.data());
}

TEST(FormatElevationMarkTest, AlwaysSigned) {
  struct Case {
    double value;
    const char* text;
  };
  const Case cases[] = {
      {0.0, "±0.000"},     {0.0004, "±0.000"},       {-0.0004, "±0.000"}, {-0.0, "±0.000"},
      {3.3, "+3.300"},     {-2.75, "-2.750"},        {0.0005, "+0.001"},  {12.0, "+12.000"},
      {-0.0006, "-0.001"}, {1234.5678, "+1234.568"},
  };
  for (const Case& c : cases) EXPECT_EQ(format_elevation_mark(c.value), c.text) << c.value;
  EXPECT_EQ(format_elevation_mark(std::nan("")), "nan");
}

}  // namespace
}  // namespace dorvek
