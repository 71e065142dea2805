/*
 * Checks the text of every filter condition in Russian and English, and in three further languages
 * only that no two conditions share a text.
 */
#include "src/model/project_data/filter_op_label.hpp"

#include <set>
#include <string>

#include <gtest/gtest.h>

#include "src/i18n/language.hpp"

namespace dorvek {
namespace {

TEST(FilterOpLabel, EachConditionItsOwnTextInTheInterfaceLanguage) {
  struct Case {
    FilterOp op;
    const char* russian;
    const char* english;
  };
  const Case cases[] = {
      {FilterOp::Contains, "содержит", "contains"},
      {FilterOp::Equals, "равно", "equals"},
      {FilterOp::NotEquals, "не равно", "does not equal"},
      {FilterOp::GreaterThan, "больше (>)", "greater than (>)"},
      {FilterOp::LessThan, "меньше (<)", "less than (<)"},
      {FilterOp::IsEmpty, "пусто", "is empty"},
  };
  for (const Case& c : cases) {
    // Set before each call, because the label is looked up in the language current at that moment.
    set_current_language(Language::Russian);
    EXPECT_EQ(filter_op_label(c.op), c.russian);
    set_current_language(Language::English);
    EXPECT_EQ(filter_op_label(c.op), c.english);
  }
  // The chooser tells the conditions apart in every language.
  for (const Language language : {Language::German, Language::Chinese, Language::Japanese}) {
    set_current_language(language);
    // The set drops repeated texts, so two conditions with one label would leave five entries
    // instead of six.
    std::set<std::string> labels;
    for (const Case& c : cases) labels.emplace(filter_op_label(c.op));
    EXPECT_EQ(labels.size(), std::size(cases));
  }
  // Leaves Russian current for whatever runs next in this process.
  set_current_language(Language::Russian);
}

}  // namespace
}  // namespace dorvek
