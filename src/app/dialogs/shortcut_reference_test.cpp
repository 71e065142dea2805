// The keyboard shortcut reference: the Russian-layout codes, the code given
// to the lookup, and the search over codes, sections and commands.

#include "src/app/dialogs/shortcut_reference.hpp"

#include <algorithm>

#include <gtest/gtest.h>

#include "src/i18n/language.hpp"

namespace dorvek {
namespace {

// Turns the indexes back into codes in table order, so the expectations do not depend on where a
// row stands.
std::vector<std::string_view> codes_matching(std::string_view search) {
  std::vector<std::string_view> out;
  for (std::size_t i : shortcut_rows_matching(search)) out.push_back(shortcut_rows()[i].code);
  return out;
}

TEST(ShortcutReference, RussianLayoutCodesAreTheLettersOnTheSameKeys) {
  // Plain letter-by-letter codes stand beside all five exceptions, so a broken exception shows up
  // as its letter-by-letter reading.
  const struct {
    std::string_view code, russian;
  } cases[] = {
      {"MD", "ЬВ"},
      {"BX", "ИЧ"},
      {"KS", "ЛЫ"},
      {"CO / CC", "СЩ / СС"},
      {"ZF / ZE / ZA", "ЯА / ЯУ / ЯФ"},
      {"RP", "КТ"},
      {"DE / Del", "ВУ"},
      {"Space", "Пробел"},
      {"Ctrl+C / V", "Ctrl+C / V"},
      {"Ctrl+A", "Ctrl+A"},
  };
  for (const auto& c : cases) EXPECT_EQ(russian_layout_code(c.code), c.russian) << c.code;
  EXPECT_EQ(first_shortcut_code("CO / CC"), "CO");
  EXPECT_EQ(first_shortcut_code("ZF / ZE / ZA"), "ZF");
  EXPECT_EQ(first_shortcut_code("Space"), "Space");
  EXPECT_EQ(shortcut_rows().size(), 67u);
}

TEST(ShortcutReference, SearchLooksAtEveryColumnWithoutCase) {
  // The search reads translated texts, so the language is fixed before the first query and put
  // back at the end for tests that run later.
  set_current_language(Language::Russian);
  const auto has = [](const std::vector<std::string_view>& codes, std::string_view code) {
    return std::ranges::find(codes, code) != codes.end();
  };
  EXPECT_EQ(codes_matching("").size(), 67u);
  // Spaces alone are trimmed to nothing and count as no search.
  EXPECT_EQ(codes_matching("   ").size(), 67u);
  EXPECT_TRUE(has(codes_matching("bx"), "BX"));
  EXPECT_TRUE(has(codes_matching("ИЧ"), "BX"));  // the Russian-layout column
  // Exact equality checks both the trimming of the padding and that no other row mentions the
  // word.
  EXPECT_EQ(codes_matching("  Стена "), (std::vector<std::string_view>{"WA"}));
  EXPECT_TRUE(has(codes_matching("привязки"), "SN / SO"));  // the section
  // Four rows hold the verb. "Скрытые" and "скрытые" in other commands part from it after "скрыт",
  // so "IC / HR" and "WF / HL" stay out.
  const std::vector<std::string_view> hide = codes_matching("скрыть");
  EXPECT_EQ(hide, (std::vector<std::string_view>{"HH / HI", "HC / VH", "EH / EU", "PP"}));
  EXPECT_TRUE(codes_matching("щщщ").empty());
  // Translated texts are searched in the language shown.
  set_current_language(Language::English);
  // The same row is found by its English command, as tr is asked again on each search.
  EXPECT_EQ(codes_matching("wall"), (std::vector<std::string_view>{"WA"}));
  set_current_language(Language::Russian);
}

}  // namespace
}  // namespace dorvek
