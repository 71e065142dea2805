// The drop-down lists of the new-project and new-sheet dialogs and the
// palette's category filter: what each entry reads in Russian and English,
// what a click writes, and which entry is marked as the list is drawn.

#include "src/app/commands/dialog_choices.hpp"

#include <gtest/gtest.h>
#include <imgui.h>

#include "src/app/commands/headless_frame_test_support.hpp"
#include "src/i18n/language.hpp"

namespace dorvek::commands {
namespace {

// The current language is shared by the whole test program, so each test must hand it back.
// `TearDown` does this even when a failed ASSERT leaves the test body early, which a reset on the
// body's last line would not.
class DialogChoices : public ::testing::Test {
 protected:
  void TearDown() override { set_current_language(Language::Russian); }
};

// The index of a year is 2027 minus the year: 2023 stands at index 4 and 2015 at index 12.
TEST_F(DialogChoices, RevitYearsNewestFirstSayWhichTemplateTheyNeed) {
  struct Case {
    Language language;
    std::size_t index;
    const char* label;
    std::uint32_t year;
  };
  const Case cases[] = {
      {Language::Russian, 0, "Revit 2027 (по вашему шаблону .rvt)", 2027},
      {Language::Russian, 1, "Revit 2026 (встроенный чистый шаблон)", 2026},
      {Language::Russian, 2, "Revit 2025 (по вашему шаблону .rvt)", 2025},
      {Language::Russian, 4, "Revit 2023 (встроенный чистый шаблон)", 2023},
      {Language::Russian, 12, "Revit 2015 (по вашему шаблону .rvt)", 2015},
      {Language::English, 1, "Revit 2026 (built-in clean template)", 2026},
      {Language::English, 3, "Revit 2024 (from your .rvt template)", 2024},
  };
  for (const Case& c : cases) {
    set_current_language(c.language);
    // The list is built after the language is set, because the labels are translated while it is
    // being built.
    const auto entries = revit_year_choices();
    // This has to be an ASSERT: the next lines index up to entry 12, which a shorter list would
    // not have.
    ASSERT_EQ(entries.size(), 13u);
    EXPECT_EQ(entries[c.index].label, c.label);
    EXPECT_EQ(entries[c.index].value, c.year);
  }
  const auto entries = revit_year_choices();
  // Each year is exactly one less than the entry before it, so there are no gaps and no repeats
  // between the ends checked above.
  for (std::size_t i = 1; i < entries.size(); ++i)
    EXPECT_EQ(entries[i].value + 1, entries[i - 1].value);
}

TEST_F(DialogChoices, SheetPlanOffersNoneThenPlansThenNewPlansOfLevels) {
  const ExistingFloorPlan plans[] = {{"Этаж 2", 4512}, {"Level 1", -7}};
  // The id comes first here and the name second, the reverse of `ExistingFloorPlan`. The negative
  // ids and the empty level name check that such values pass through unchanged: the empty name
  // leaves just the fixed prefix as the label.
  const SheetPlanChoice levels[] = {{311, "Уровень 1"}, {-2, ""}};
  set_current_language(Language::Russian);
  const auto entries = sheet_plan_choices(plans, levels);
  const std::vector<Choice<SheetPlanPlacement>> expected = {
      {"Без вида", {}},
      {"Этаж 2 · 4512", {SheetPlanSource::ExistingPlan, 4512}},
      {"Level 1 · -7", {SheetPlanSource::ExistingPlan, -7}},
      {"Новый план · Уровень 1", {SheetPlanSource::NewPlanOfLevel, 311}},
      {"Новый план · ", {SheetPlanSource::NewPlanOfLevel, -2}},
  };
  EXPECT_EQ(entries, expected);
  // Plan names stay as stored; only the fixed texts follow the language.
  set_current_language(Language::English);
  // The same input gives the same order in English, so the indexes still point at the entries
  // listed above.
  const auto english = sheet_plan_choices(plans, levels);
  EXPECT_EQ(english[0].label, "No view");
  EXPECT_EQ(english[1].label, "Этаж 2 · 4512");
  EXPECT_EQ(english[3].label, "New plan · Уровень 1");
  // Nothing to offer but "no plan".
  EXPECT_EQ(sheet_plan_choices({}, {}).size(), 1u);
}

// With source `None` the id is left out of the comparison, so a leftover 5 still equals the
// default placement. With the other sources both the source and the id must agree.
TEST_F(DialogChoices, PlanPlacementsCompareTheIdOnlyWhereThereIsOne) {
  EXPECT_EQ((SheetPlanPlacement{SheetPlanSource::None, 5}), SheetPlanPlacement{});
  EXPECT_NE((SheetPlanPlacement{SheetPlanSource::ExistingPlan, 5}),
            (SheetPlanPlacement{SheetPlanSource::ExistingPlan, 6}));
  // A plan view and a level may share an id; they are different choices.
  EXPECT_NE((SheetPlanPlacement{SheetPlanSource::ExistingPlan, 5}),
            (SheetPlanPlacement{SheetPlanSource::NewPlanOfLevel, 5}));
}

TEST_F(DialogChoices, ARepeatClickWritesOnlyWhereTheListSaysSo) {
  SheetPlanPlacement plan{SheetPlanSource::ExistingPlan, 9};
  // Picking the value already held reports no write. The next pick keeps id 9 but changes the
  // source, which is enough to count as a different choice and be stored.
  EXPECT_FALSE(pick_choice(plan, {SheetPlanSource::ExistingPlan, 9}, RepeatClick::WritesNothing));
  EXPECT_TRUE(pick_choice(plan, {SheetPlanSource::NewPlanOfLevel, 9}, RepeatClick::WritesNothing));
  EXPECT_EQ(plan, (SheetPlanPlacement{SheetPlanSource::NewPlanOfLevel, 9}));
  std::uint64_t budget = 450'000;
  // With `Writes` the return value reports a write even though the budget already holds 450'000.
  EXPECT_TRUE(pick_choice(budget, std::uint64_t{450'000}, RepeatClick::Writes));
}

// The values are exact point counts while the labels are shortened, so "1.2M" must write
// 1'200'000.
TEST_F(DialogChoices, CloudBudgetsLightestFirst) {
  struct Case {
    Language language;
    std::vector<std::string> labels;
  };
  const Case cases[] = {
      {Language::Russian,
       {"250k (лёгкий браузер)", "450k (стандарт)", "750k (плотный)", "1.2M (высокий)",
        "2.0M (ультра)"}},
      {Language::English,
       {"250k (light browser)", "450k (standard)", "750k (dense)", "1.2M (high)", "2.0M (ultra)"}},
  };
  const std::uint64_t values[] = {250'000, 450'000, 750'000, 1'200'000, 2'000'000};
  for (const Case& c : cases) {
    set_current_language(c.language);
    const auto entries = cloud_budget_choices();
    ASSERT_EQ(entries.size(), 5u);
    for (std::size_t i = 0; i < entries.size(); ++i) {
      EXPECT_EQ(entries[i].label, c.labels[i]);
      EXPECT_EQ(entries[i].value, values[i]);
    }
  }
}

TEST_F(DialogChoices, CategoryFilterOffersAllThenEachCategoryWithItsCount) {
  // Each key maps to a list of ids, and the number in an entry's label is the length of that list:
  // "Стены" with {1, 2, 3} reads (3). The number of the first entry is the argument passed in.
  const CategoryMap categories = {{"Двери", {7}}, {"Стены", {1, 2, 3}}, {"Walls", {9}}};
  set_current_language(Language::Russian);
  const std::vector<Choice<std::optional<std::string>>> expected = {
      {"Общие (5)", std::nullopt},
      // The map's byte order: Latin before Cyrillic.
      {"Walls (1)", "Walls"},
      {"Двери (1)", "Двери"},
      {"Стены (3)", "Стены"},
  };
  EXPECT_EQ(category_filter_choices(5, categories), expected);
  set_current_language(Language::English);
  // With no categories the list still has its first entry, whose empty value stands for no filter.
  const auto english = category_filter_choices(0, {});
  ASSERT_EQ(english.size(), 1u);
  EXPECT_EQ(english[0].label, "Common (0)");
  EXPECT_FALSE(english[0].value);
  // Each category shows its name in the language and keeps its key as the value.
  const std::vector<Choice<std::optional<std::string>>> named = {
      {"Common (5)", std::nullopt},
      {"Walls (1)", "Walls"},
      {"Doors (1)", "Двери"},
      {"Walls (3)", "Стены"},
  };
  // Two entries now read "Walls", with counts 1 and 3. Only their values, "Walls" and "Стены",
  // tell them apart, so a filter must store the key and not the label. The order still follows the
  // keys.
  EXPECT_EQ(category_filter_choices(5, categories), named);
  set_current_language(Language::German);
  EXPECT_EQ(category_filter_choices(5, categories)[3].label, "Wände (3)");
  set_current_language(Language::Russian);
}

// ---- The lists as drawn -------------------------------------------------------

class DrawnChoices : public testing::HeadlessFrame {
 protected:
  // The entries drawn in the window, their centres and marks as drawn.
  template <class Value>
  void draw(const std::vector<Choice<Value>>& entries, Value& current, RepeatClick repeat) {
    // The results describe one frame only: every call starts them again, so a test that needs an
    // earlier frame's marks must copy them.
    marks.clear();
    centres.clear();
    wrote = false;
    for (const Choice<Value>& entry : entries) {
      // The mark is taken before the entry is drawn, because drawing it may handle a click and
      // change `current`. Entries after the clicked one are then compared with the new value in
      // the same frame. The drawing call stands left of `||` so that an earlier write cannot
      // short-circuit it and leave later entries undrawn.
      const bool marked = current == entry.value;
      marks.push_back(marked);
      // Entry by entry through the list's own drawing, to see each mark.
      wrote = choice_list_ui(std::vector<Choice<Value>>{entry}, current, repeat) || wrote;
      // ImGui's item rectangle belongs to the last item submitted, so it has to be read before the
      // next entry is drawn.
      centres.push_back({(ImGui::GetItemRectMin().x + ImGui::GetItemRectMax().x) / 2,
                         (ImGui::GetItemRectMin().y + ImGui::GetItemRectMax().y) / 2});
    }
  }
  std::vector<bool> marks;
  std::vector<ImVec2> centres;
  bool wrote = false;
};

TEST_F(DrawnChoices, AClickMovesTheMarkOfTheLaterEntriesAtOnce) {
  std::uint64_t budget = 2'000'000;
  const auto entries = cloud_budget_choices();
  std::vector<bool> marks_of_click_frame;
  const auto body = [&] {
    draw(entries, budget, RepeatClick::Writes);
    // Later frames rebuild `marks`, so those of the frame that wrote are kept apart.
    if (wrote) marks_of_click_frame = marks;
  };
  // A first frame with the pointer off the entries and no button pressed fills `centres`, which
  // the click below needs for its target.
  frame({-100, -100}, false, body);
  EXPECT_EQ(marks, (std::vector<bool>{false, false, false, false, true}));
  // In the click frame entries 0 and 1 are compared with 2'000'000 and are unmarked. Entry 1 then
  // writes 450'000, and entries 2 to 4 are compared with that, so no entry is marked in that
  // frame. The new mark on entry 1 first appears in the next one.
  click(centres[1], body);
  EXPECT_EQ(budget, 450'000u);
  // In the frame of the click the last entry was already drawn unmarked.
  EXPECT_EQ(marks_of_click_frame, (std::vector<bool>{false, false, false, false, false}));
  frame({-100, -100}, false, body);
  EXPECT_EQ(marks, (std::vector<bool>{false, true, false, false, false}));
  // The current entry again: the budget is written once more.
  marks_of_click_frame.clear();
  // The copy was emptied just before, so finding it filled proves that this click wrote again
  // although the value stayed the same.
  click(centres[1], body);
  EXPECT_FALSE(marks_of_click_frame.empty());
  // A budget none of the entries holds marks none.
  budget = 300'000;
  frame({-100, -100}, false, body);
  EXPECT_EQ(marks, (std::vector<bool>(5, false)));
}

TEST_F(DrawnChoices, TheChosenYearIsNotWrittenAgain) {
  std::uint32_t year = 2026;
  const auto entries = revit_year_choices();
  bool ever_wrote = false;
  const auto body = [&] {
    draw(entries, year, RepeatClick::WritesNothing);
    // `wrote` starts again at false with each draw, so the writes are gathered here over all the
    // frames a click takes.
    ever_wrote = ever_wrote || wrote;
  };
  frame({-100, -100}, false, body);
  // Entry 1 is 2026, the year already chosen, so nothing may be written. Entry 4 is 2023 and must
  // be.
  click(centres[1], body);
  EXPECT_FALSE(ever_wrote);
  click(centres[4], body);
  EXPECT_TRUE(ever_wrote);
  EXPECT_EQ(year, 2023u);
}

TEST_F(DrawnChoices, ThePaletteFilterIsSetAndClearedByItsEntries) {
  const CategoryMap categories = {{"Двери", {7}}, {"Стены", {1, 2}}};
  std::optional<std::string> filter;
  const auto body = [&] {
    choice_list_ui(category_filter_choices(3, categories), filter, RepeatClick::Writes);
  };
  // This frame draws the entries one by one to learn their places, while the clicks below go to
  // the whole list drawn in one call. The test relies on both laying the entries out alike.
  frame({-100, -100}, false,
        [&] { draw(category_filter_choices(3, categories), filter, RepeatClick::Writes); });
  const std::vector<ImVec2> at = centres;
  // The entries are the unfiltered one, "Двери" and "Стены", so index 2 sets the filter to "Стены"
  // and index 0 empties it again.
  click(at[2], body);
  EXPECT_EQ(filter, "Стены");
  click(at[0], body);
  EXPECT_FALSE(filter);
}

}  // namespace
}  // namespace dorvek::commands
