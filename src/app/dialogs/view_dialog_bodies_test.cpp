// What the view dialogs' buttons make of their inputs, without a window:
// the name check the add rows share, the category buttons of the
// visibility dialog, the rule the new-rule row describes and the built-in
// view templates.

#include "src/app/dialogs/view_dialog_bodies.hpp"

#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "src/app/dialogs/dialog_names.hpp"
#include "src/i18n/language.hpp"

namespace dorvek {
namespace {

// Counts repeats, not bytes: "ж" takes two bytes in UTF-8, so 1000 repeats make 2000 bytes, over
// the 1,024 limit, and 512 make exactly 1,024.
std::string repeated(std::string_view piece, int times) {
  std::string text;
  for (int i = 0; i < times; ++i) text += piece;
  return text;
}

TEST(DialogNamesTest, BlankLongControlAndDuplicateNamesAreRefused) {
  // The second name is stored with blanks around it, so the "двери" row matches only if existing
  // names are trimmed as well as the typed one, and case is folded beyond ASCII.
  const std::vector<std::string> existing{"Несущие стены", "  Двери  "};
  const struct {
    const char* behaviour;
    std::string typed;
    NameProblem problem;
  } cases[] = {
      {"a new name", "Окна", NameProblem::None},
      {"trimmed before it is checked", "  Окна\u00a0", NameProblem::None},
      {"empty", "", NameProblem::Blank},
      {"only blanks", " \t\u00a0 ", NameProblem::Blank},
      {"1,024 bytes is the most", std::string(1024, 'a'), NameProblem::None},
      {"1,025 bytes", std::string(1025, 'a'), NameProblem::TooLong},
      {"a thousand two-byte letters", repeated("ж", 1000), NameProblem::TooLong},
      {"512 two-byte letters", repeated("ж", 512), NameProblem::None},
      {"a tab inside", "Окна\tи двери", NameProblem::ControlCharacters},
      {"a line break inside", "Окна\nДвери", NameProblem::ControlCharacters},
      {"delete", "Окна\x7f", NameProblem::ControlCharacters},
      {"another's name in other case", "НЕСУЩИЕ СТЕНЫ", NameProblem::Duplicate},
      {"another's name with its blanks trimmed", "двери", NameProblem::Duplicate},
  };
  // EXPECT rather than ASSERT, so one failing row does not hide the rows after it; the behaviour
  // text names the row.
  for (const auto& c : cases)
    EXPECT_EQ(dialog_name_problem(c.typed, existing), c.problem) << c.behaviour;
  // The refusal text depends on the current language, so it is set before the Russian wording is
  // compared.
  set_current_language(Language::Russian);
  EXPECT_EQ(dialog_name_refusal(NameProblem::Duplicate, "Шаблон вида"),
            "Шаблон вида: такое имя уже есть в проекте.");
  EXPECT_EQ(dialog_name_refusal(NameProblem::None, "Шаблон вида"), "");
}

// "Ничего" and "Инвертировать" work on the model's categories: a hidden
// label the model does not have is dropped by both.
TEST(VisibilityButtonsTest, NoneAndInvertKeepOnlyTheModelsCategories) {
  // "B" is both in the model and hidden, "C" is hidden but not in the model. Inverting therefore
  // leaves "A" alone: "B" goes because it was hidden, "C" because it has no count.
  const CategoryCounts counts{{"A", 3}, {"B", 1}};
  const std::set<std::string> hidden{"B", "C"};
  EXPECT_EQ(hide_every_category(counts), (std::set<std::string>{"A", "B"}));
  EXPECT_EQ(invert_categories(hidden, counts), (std::set<std::string>{"A"}));
  EXPECT_EQ(invert_categories({}, {}), std::set<std::string>{});
}

TEST(VisibilityButtonsTest, TheNewRuleRowGivesATrimmedRuleOrTheNumberedDefault) {
  set_current_language(Language::Russian);
  // The colour is not set below, so the one expected of the rule is the one the default state
  // gives the row.
  ViewFilterDialogState draft = default_view_state();
  draft.new_param_label = "  Марка ";
  draft.new_value = " Д-1 ";
  draft.new_hide = false;
  draft.new_op = FilterOp::Equals;
  draft.new_category = "Двери";
  for (const char* blank : {"", "   "}) {
    draft.new_name = blank;
    // Two rules exist already, so the new one is numbered 2 + 1 = 3.
    const ViewFilterRule rule = rule_from_draft(draft, 2);
    EXPECT_EQ(rule.name, "Фильтр 3");
    EXPECT_TRUE(rule.enabled);
    EXPECT_EQ(rule.param_label, "Марка");
    EXPECT_EQ(rule.value, "Д-1");
    EXPECT_EQ(rule.op, FilterOp::Equals);
    EXPECT_EQ(rule.category, OptionalCategory("Двери"));
    EXPECT_EQ(rule.color, (RgbColor{220, 38, 38}));
  }
  // With no rules the default would be "Фильтр 1"; a typed name wins over it, losing its outer
  // blanks but keeping the inner one.
  draft.new_name = " Двери Д-1 ";
  EXPECT_EQ(rule_from_draft(draft, 0).name, "Двери Д-1");

  // The category stays unset, which the text shows as "Все", and the empty value still gets its
  // quotes.
  ViewFilterRule empty_rule;
  empty_rule.param_label = "Марка";
  empty_rule.op = FilterOp::IsEmpty;
  EXPECT_EQ(rule_text(empty_rule), "Все: Марка пусто «»");
}

TEST(BuiltinViewTemplatesTest, FiveTemplatesAndTheCleanDrawingShowsOnlyGrids) {
  // The checks below go by index, so the order of the templates matters as well as their number.
  const std::vector<ViewTemplate> templates = builtin_view_templates();
  ASSERT_EQ(templates.size(), 5u);
  EXPECT_EQ(templates[0].name, "АР — Архитектурный план (ГОСТ)");
  EXPECT_TRUE(templates[0].annot.room_color_scheme);
  EXPECT_EQ(templates[0].hidden_cats.size(), 7u);
  EXPECT_EQ(templates[1].hidden_cats.size(), 10u);
  EXPECT_TRUE(templates[2].thin_lines);
  const ViewTemplate& clean = templates[4];
  EXPECT_EQ(clean.name, "Чистый чертёж (без аннотаций)");
  EXPECT_TRUE(clean.hidden_cats.empty());
  // Positional: eleven flags, then the grid step, so a field added or moved in AnnotationVis must
  // be followed here. The one flag that is on is set by name.
  AnnotationVis only_grids{false, false, false, false, false, false,
                           false, false, false, false, false, 1000.0};
  only_grids.grids = true;
  EXPECT_EQ(clean.annot, only_grids);
  for (const ViewTemplate& t : templates) EXPECT_EQ(t.annot.workplane_step_mm, 1000.0) << t.name;
}

}  // namespace
}  // namespace dorvek
