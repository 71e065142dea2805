/*
 * Checks the button list for each kind of year, the name rule, and real clicks on the drawn
 * buttons. The click test works through the HeadlessFrame fixture and compares the whole request
 * record, so an extra flag fails as surely as a missing one.
 */
#include "src/app/commands/new_project_actions.hpp"

#include <gtest/gtest.h>

#include "src/app/commands/headless_frame_test_support.hpp"
#include "src/i18n/language.hpp"

namespace dorvek::commands {
namespace {

using NewProjectActions = testing::HeadlessFrame;

TEST_F(NewProjectActions, TheButtonsFollowTheYear) {
  struct Case {
    std::uint32_t year;
    std::vector<std::string> captions;
    std::vector<NewProjectRequest> requests;
  } cases[] = {
      {2023,
       {"Создать чистый проект Revit 2023", "Создать из своего шаблона Revit 2023 (.rvt)…"},
       {NewProjectRequest::CreateBlank, NewProjectRequest::OwnTemplateForYear}},
      {2026,
       {"Создать чистый проект Revit 2026", "Создать из своего шаблона Revit 2026 (.rvt)…"},
       {NewProjectRequest::CreateBlank, NewProjectRequest::OwnTemplateForYear}},
      {2024,
       {"Выбрать шаблон Revit 2024 (.rvt)…", "Выбрать любой свой шаблон .rvt (авто-год)…"},
       {NewProjectRequest::OwnTemplateForYear, NewProjectRequest::AnyTemplate}},
      {2019,
       {"Выбрать шаблон Revit 2019 (.rvt)…", "Выбрать любой свой шаблон .rvt (авто-год)…"},
       {NewProjectRequest::OwnTemplateForYear, NewProjectRequest::AnyTemplate}},
  };
  for (const Case& c : cases) {
    // The flag comes from has_built_in_template rather than the table, so that function is tested
    // along with the list.
    const auto buttons = new_project_buttons(has_built_in_template(c.year), c.year);
    // An assertion that stops the test, because the loop below indexes both buttons.
    ASSERT_EQ(buttons.size(), 2u) << c.year;
    for (std::size_t i = 0; i < 2; ++i) {
      EXPECT_EQ(buttons[i].caption, c.captions[i]) << c.year;
      EXPECT_EQ(buttons[i].request, c.requests[i]) << c.year;
    }
    // The first is the blue primary button whatever the year.
    EXPECT_TRUE(buttons[0].primary);
    EXPECT_FLOAT_EQ(buttons[0].height, 38);
    EXPECT_FALSE(buttons[1].primary);
  }
  // Captions are translated when the list is built, so a list made after the switch is in English.
  set_current_language(Language::English);
  EXPECT_EQ(new_project_buttons(true, 2023)[0].caption, "Create a blank Revit 2023 project");
}

TEST_F(NewProjectActions, ANameOfWhiteSpaceAloneIsNotUsable) {
  // The last name is a no-break space in UTF-8, which must count as white space too.
  for (const char* name : {"", " ", " \t\n", "\xC2\xA0"})
    EXPECT_FALSE(new_project_name_usable(name));
  // White space around or between letters is no obstacle; one other character is enough.
  for (const char* name : {"a", "  Дом  "}) EXPECT_TRUE(new_project_name_usable(name));
}

// Clicked as a user would: greyed buttons ignore the click; live ones set
// the one request of the button under the pointer.
TEST_F(NewProjectActions, AClickSetsTheRequestOfItsButtonOnlyWhenEnabled) {
  // The buttons start at y = 10, as the sum below assumes, so y = 20 is inside the first. With an
  // item spacing of 4 the second point is at 10 + 38 + 4 + 8 + 12 = 72.
  const ImVec2 first{100, 20};
  // Below the 38-point primary button and the gap, inside the second.
  const ImVec2 second{100, 10 + 38 + 4 + 2 * ImGui::GetStyle().ItemSpacing.y + 12};
  // The flags in `expected` follow the member order: blank project, own template for the year, any
  // template.
  struct Case {
    bool enabled;
    std::uint32_t year;
    ImVec2 at;
    NewProjectRequests expected;
  } cases[] = {
      {false, 2023, first, {}},
      {false, 2024, second, {}},
      {true, 2023, first, {true, false, false}},
      {true, 2023, second, {false, true, false}},
      {true, 2024, first, {false, true, false}},
      {true, 2024, second, {false, false, true}},
  };
  for (const Case& c : cases) {
    // A new record for each case, since a click only sets flags and an earlier one would remain.
    NewProjectRequests requests;
    click(c.at, [&] {
      show_new_project_actions(c.enabled, has_built_in_template(c.year), c.year, requests);
    });
    EXPECT_EQ(requests, c.expected) << c.enabled << " " << c.year << " " << c.at.y;
  }
}

}  // namespace
}  // namespace dorvek::commands
