/*
 * Checks the ribbon's tables against what depends on them: the tab order, the grouping into
 * panels, the translation tables, the shortcut codes and the rules for enabled and highlighted
 * buttons. Tests of the shown result go through build_ribbon, while those that need the Russian
 * keys read ribbon_source. The current language is shared by the whole program, so the fixture
 * sets it to Russian around each test. Most checks loop over all tabs, so a new row in the tables
 * is covered without a change here.
 */
#include "src/app/commands/ribbon_layout.hpp"

#include <set>
#include <string>
#include <string_view>
#include <vector>

#include <gtest/gtest.h>

#include "src/app/commands/command_codes.hpp"
#include "src/app/commands/quick_access.hpp"
#include "src/app/commands/ribbon_view.hpp"
#include "src/i18n/language.hpp"
#include "src/i18n/translation_tables.hpp"

namespace dorvek::commands {
namespace {

// Takes the tabs from the name table, so a tab missing there would escape the loops below; the
// first test guards against that by checking the table's size and order.
std::vector<RibbonTab> all_tabs() {
  std::vector<RibbonTab> tabs;
  for (const RibbonTabName& entry : ribbon_tab_names()) tabs.push_back(entry.tab);
  return tabs;
}

class RibbonLayoutTest : public ::testing::Test {
 protected:
  void SetUp() override { set_current_language(Language::Russian); }
  // Runs even when a test stops at a failed ASSERT, so the German set by the export test does not
  // leak into later tests.
  void TearDown() override { set_current_language(Language::Russian); }
};

TEST_F(RibbonLayoutTest, FifteenTabsInStripOrderEachStartingWithTheSelectPanel) {
  ASSERT_EQ(ribbon_tab_names().size(), 15u);
  // Position and enum value must agree, so that a tab's number can serve as its index in the
  // strip.
  for (int i = 0; i < kRibbonTabCount; ++i)
    EXPECT_EQ(static_cast<int>(ribbon_tab_names()[i].tab), i);
  for (const RibbonTab tab : all_tabs()) {
    const std::vector<RibbonPanel> panels = build_ribbon(tab);
    // At least the selection panel and one of the tab's own. Being an ASSERT, it ends the test
    // before the indexing below could run past an empty list.
    ASSERT_GE(panels.size(), 2u) << static_cast<int>(tab);
    EXPECT_EQ(panels[0].title, "Выбор");
    ASSERT_EQ(panels[0].buttons.size(), 1u);
    EXPECT_EQ(panels[0].buttons[0].text, "Изменить");
    EXPECT_EQ(panels[0].buttons[0].command, Command::of_tool(ToolKind::Select));
  }
  // Their rows all share one title, which leaves the selection panel and a single other.
  for (const RibbonTab tab : {RibbonTab::Steel, RibbonTab::Precast, RibbonTab::Plugins})
    EXPECT_EQ(build_ribbon(tab).size(), 2u) << static_cast<int>(tab);
  // The modify tab ends with a second selection panel of its own buttons.
  const std::vector<RibbonPanel> modify = build_ribbon(RibbonTab::Modify);
  EXPECT_EQ(modify.back().title, "Выбор");
  EXPECT_EQ(modify.back().buttons.size(), 2u);
  EXPECT_EQ(modify.back().buttons[0].text, "Фильтр");
}

TEST_F(RibbonLayoutTest, ArchitectureTabPanelsAndButtonsAsLaidOut) {
  const std::vector<RibbonPanel> panels = build_ribbon(RibbonTab::Architecture);
  std::vector<std::string> titles;
  for (const RibbonPanel& p : panels) titles.push_back(p.title);
  EXPECT_EQ(titles,
            (std::vector<std::string>{"Выбор", "Строительство", "Движение", "Модель",
                                      "Помещения и зоны", "Проем", "Основа", "Рабочая плоскость"}));
  // Twelve neighbouring rows with one title end up in a single panel. The ninth is then compared
  // in text, icon and command, which also ties the bare icon number 8 in the table to Icon::Floor.
  EXPECT_EQ(panels[1].buttons.size(), 12u);
  EXPECT_EQ(panels[1].buttons[8].text, "Пол/\nПерекрытие");
  EXPECT_EQ(panels[1].buttons[8].icon, Icon::Floor);
  EXPECT_EQ(panels[1].buttons[8].command,
            Command::of_tool(Tool::rectangle_of(RectangleKind::Floor)));
}

TEST_F(RibbonLayoutTest, ExportLabelsStayAsTheyAreInEveryLanguage) {
  // Any language other than Russian would do, provided it translates the titles: the test needs a
  // visible difference between what is translated and what is not.
  set_current_language(Language::German);
  const std::vector<RibbonPanel> panels = build_ribbon(RibbonTab::Insert);
  const RibbonPanel& exports = panels.back();
  // Proves that German took effect; without it the unchanged labels below would also pass if
  // nothing were translated at all.
  EXPECT_NE(exports.title, "Экспорт");
  std::vector<std::string> labels;
  for (const RibbonButton& b : exports.buttons) labels.push_back(b.text);
  EXPECT_EQ(labels, (std::vector<std::string>{"GLB", "glTF", "IFC4", "OBJ", "STL", "DXF", "SVG",
                                              "PDF", "CSV", "JSON", "3D HTML"}));
  const std::vector<RibbonPanel> collaborate = build_ribbon(RibbonTab::Collaborate);
  EXPECT_EQ(collaborate[2].title, "Revit Server");
  EXPECT_EQ(collaborate[2].buttons[0].text, "Revit\nServer");
  // The neighbouring panel is translated, so the server title is kept by its own exception and not
  // because the whole tab stays Russian.
  EXPECT_NE(collaborate[1].title, "Проект");
}

TEST_F(RibbonLayoutTest, EveryTranslatedTextHasARow) {
  const auto table = main_translation_table();
  for (const RibbonTabName& entry : ribbon_tab_names())
    EXPECT_NE(find_translation_row(table, entry.name), nullptr) << entry.name;
  // Reads the source rows because the lookup goes by the exact Russian text, line breaks included.
  // Titles may be found in either table, as in build_ribbon, but button texts have to be in the
  // main one. Rows marked as untranslated are skipped for the text, though their title is still
  // checked.
  for (const RibbonTab tab : all_tabs()) {
    for (const RibbonSourceButton& b : ribbon_source(tab)) {
      if (b.panel != "Revit Server") {
        EXPECT_TRUE(find_translation_row(table, b.panel) ||
                    find_translation_row(category_translation_table(), b.panel))
            << b.panel;
      }
      if (b.translated) {
        EXPECT_NE(find_translation_row(table, b.text), nullptr) << b.text;
      }
    }
  }
  for (const QuickAccessCommand& entry : quick_access_commands())
    EXPECT_NE(find_translation_row(table, entry.tooltip), nullptr) << entry.tooltip;
}

// A code written on a button must run what the button runs (the spot
// elevation button runs the tool that its code's command starts).
TEST_F(RibbonLayoutTest, CodesOnButtonsAndQuickAccessTooltipsAreTheirCommandsOwn) {
  // Codes are written as two capitals in parentheses: "(WA)".
  auto codes_in = [](const std::string& s) {
    std::vector<std::string> out;
    const auto upper = [](char c) { return c >= 'A' && c <= 'Z'; };
    // The bound i + 3 < size keeps the four characters inside the string and, being written as a
    // sum, does not wrap around for short ones. In UTF-8 the bytes of Cyrillic letters all lie
    // outside ASCII, so they cannot pass for a parenthesis or a capital. "Единицы\n(UN)" gives
    // "UN", while "(Snaps)" gives nothing because its second letter is small.
    for (std::size_t i = 0; i + 3 < s.size(); ++i) {
      if (s[i] == '(' && upper(s[i + 1]) && upper(s[i + 2]) && s[i + 3] == ')')
        out.push_back(s.substr(i + 1, 2));
    }
    return out;
  };
  auto check = [&](std::string_view text, const Command& command) {
    const std::string s(text);
    for (const std::string& found : codes_in(s)) {
      const std::optional<Command> target = command_for_shortcut_code(found);
      // Leaves the lambda only, so the remaining texts are still checked, and it keeps the lines
      // below from dereferencing an empty optional.
      ASSERT_TRUE(target) << s << ": " << found << " is no code";
      // Commands are compared by number. Spot elevation differs because its code leads to a
      // CommandId while the button holds the tool itself.
      const bool same =
          target->number() == command.number() ||
          (command.is_tool(ToolKind::SpotElevation) && target->id == CommandId::SpotElevation);
      EXPECT_TRUE(same) << "\"" << s << "\" names " << found << " but runs command "
                        << command.number();
    }
  };
  int codes_seen = 0;
  for (const RibbonTab tab : all_tabs())
    for (const RibbonSourceButton& b : ribbon_source(tab)) {
      check(b.text, b.command);
      codes_seen += std::string(b.text).find('(') != std::string::npos;
    }
  // Keeps the test from passing on tables in which no codes are left to check.
  EXPECT_GE(codes_seen, 7);
  for (const QuickAccessCommand& entry : quick_access_commands())
    check(entry.tooltip, entry.command);
}

TEST_F(RibbonLayoutTest, EnabledAndSelectedButtons) {
  // Without a model only opening a model, inserting a point cloud, the
  // Revit Server, plug-ins, snaps, keyboard shortcut and find-and-replace
  // windows react on the ribbon, and none this build lacks.
  std::set<int> reacting;
  for (const RibbonTab tab : all_tabs())
    for (const RibbonPanel& p : build_ribbon(tab))
      for (const RibbonButton& b : p.buttons)
        if (ribbon_button_enabled(b.command, false)) reacting.insert(b.command.number());
  // The comparison is exact in both directions: a button that wrongly reacts without a model fails
  // it just as one that no longer reacts. Being a set, it counts a command found on several tabs
  // once.
  EXPECT_EQ(reacting, (std::set<int>{43, Command::of(CommandId::PointClouds).number(),
                                     Command::of(CommandId::RevitServer).number(),
                                     Command::of(CommandId::PluginManager).number(),
                                     Command::of(CommandId::SnapSettings).number(),
                                     Command::of(CommandId::KeyboardShortcuts).number(),
                                     Command::of(CommandId::FindReplace).number()}));
  EXPECT_TRUE(ribbon_button_enabled(Command::of(CommandId::OpenModel), false));
  EXPECT_FALSE(ribbon_button_enabled(Command::of_tool(ToolKind::Select), false));
  EXPECT_TRUE(ribbon_button_enabled(Command::of_tool(ToolKind::Select), true));
  EXPECT_TRUE(ribbon_button_enabled(Command::of_tool(ToolKind::Wall), true));
  EXPECT_FALSE(ribbon_button_enabled(Command::of_tool(ToolKind::Wall), false));
  EXPECT_TRUE(ribbon_button_enabled(Command::of_tool(ToolKind::Camera), true));
  EXPECT_TRUE(ribbon_button_enabled(Command::of_tool(ToolKind::CopyWallWithOpening), true));
  // This one stays disabled even with a model open, whereas the similar wall-with-opening tool
  // above is enabled; an open model is necessary for a tool but not sufficient.
  EXPECT_FALSE(ribbon_button_enabled(Command::of_tool(ToolKind::CopyHostedOpening), true));

  // Floor and roof are both rectangle tools, so the kind inside the tool has to be compared as
  // well, or both buttons would light up together.
  const Tool floor = Tool::rectangle_of(RectangleKind::Floor);
  EXPECT_TRUE(ribbon_button_selected(Command::of_tool(Tool::rectangle_of(RectangleKind::Floor)),
                                     floor, ParametricFamilyKind::Component));
  EXPECT_FALSE(ribbon_button_selected(Command::of_tool(Tool::rectangle_of(RectangleKind::Roof)),
                                      floor, ParametricFamilyKind::Component));
  // The placing tool does not say here which family it places; the last argument does. With Door
  // given, the door button is highlighted and the window button is not.
  const Tool placing = Tool::initial(ToolKind::PlaceInstance);
  EXPECT_TRUE(ribbon_button_selected(Command::place(ParametricFamilyKind::Door), placing,
                                     ParametricFamilyKind::Door));
  EXPECT_FALSE(ribbon_button_selected(Command::place(ParametricFamilyKind::Window), placing,
                                      ParametricFamilyKind::Door));
  // A command that is no tool has nothing to match the active tool with, so its button is not
  // highlighted.
  EXPECT_FALSE(ribbon_button_selected(Command::of(CommandId::ZoomToFit), placing,
                                      ParametricFamilyKind::Door));
}

}  // namespace
}  // namespace dorvek::commands
