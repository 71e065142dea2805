// The tool options bar: when it shows, which level it works on, what its
// row offers per tool and what its buttons do, and what its host does with
// the answers.

#include "src/app/application/tool_options_bar.hpp"

#include <map>

#include <gtest/gtest.h>
#include <imgui.h>
#include <imgui_internal.h>

#include "src/app/application/app_panels.hpp"
#include "src/app/commands/headless_frame_test_support.hpp"
#include "src/app/commands/ribbon_view.hpp"
#include "src/i18n/language.hpp"
#include "src/model/model.hpp"

namespace dorvek {
namespace {

TEST(ToolOptionsBarTest, ShownForAPlanToolOverAnOpenModelOnLevelOfTheActivePlan) {
  EXPECT_FALSE(tool_options_bar_shown(false, Tool::initial(ToolKind::Wall)));
  EXPECT_FALSE(tool_options_bar_shown(true, Tool{}));
  EXPECT_TRUE(tool_options_bar_shown(true, Tool::initial(ToolKind::PlaceInstance)));

  struct Case {
    const char* behaviour;
    std::vector<ViewRef> tabs;
    std::size_t active;
    std::size_t level;
  };
  const Case cases[] = {
      {"a floor plan gives its level", {ViewRef::default_3d(), ViewRef::floor_plan(2)}, 1, 2},
      {"a 3D view gives the first level", {ViewRef::floor_plan(2), ViewRef::default_3d()}, 1, 0},
      {"a ceiling plan is no floor plan", {ViewRef::ceiling_plan(3)}, 0, 0},
      {"an active index past the tabs gives the first level", {ViewRef::floor_plan(2)}, 4, 0},
      {"no tabs at all", {}, 0, 0},
  };
  for (const Case& c : cases)
    EXPECT_EQ(tool_options_level(c.tabs, c.active), c.level) << c.behaviour;
}

TEST(ToolOptionsBarTest, EachToolHasItsOptionsAndItsPromptWhereTheOptionsDoNotSayIt) {
  using S = ToolOptionsSection;
  struct Case {
    Tool tool;
    ToolOptionsLayout layout;
  };
  const Case cases[] = {
      {Tool::initial(ToolKind::Rotate), {S::Rotate, true}},
      {Tool::initial(ToolKind::Mirror), {S::Mirror, true}},
      {Tool::initial(ToolKind::Array), {S::Array, false}},
      {Tool::initial(ToolKind::OffsetWall), {S::OffsetWall, false}},
      {Tool::initial(ToolKind::SplitWall), {S::SplitWall, false}},
      {Tool::initial(ToolKind::SplitIntoPanels), {S::SplitIntoPanels, false}},
      {Tool::initial(ToolKind::PanelRebarMesh), {S::PanelRebarMesh, false}},
      {Tool::initial(ToolKind::PlaceInstance), {S::ComponentPlacement, false}},
      {Tool::initial(ToolKind::Wall), {S::Wall, false}},
      {Tool::initial(ToolKind::Measure), {S::None, true}},
      {Tool::filled_region(true), {S::None, true}},
      {Tool::initial(ToolKind::CloudAlignment), {S::None, true}},
  };
  for (const Case& c : cases)
    EXPECT_EQ(tool_options_layout(c.tool), c.layout) << "tool " << int(c.tool.number());
}

TEST(NativeConstructionWindowTest, TheModeFollowsTheChoiceUnlessWorkInTheWindowWouldBeCut) {
  struct Case {
    const char* behaviour;
    NativeConstructionWindow before;
    std::uint8_t choice;
    std::uint8_t mode;
    std::optional<std::string_view> refusal;
    bool continues = false;
  };
  NativeConstructionWindow with_items;
  with_items.open = true;
  with_items.item_count = 2;
  with_items.mode = kNativeWindowMode;
  NativeConstructionWindow revision_window;
  revision_window.open = true;
  revision_window.mode = kNativeWindowMode;
  revision_window.revision_mode = kNativeWindowMode;
  const Case cases[] = {
      {"a door into a closed window", {}, 0, kNativeDoorMode, std::nullopt},
      {"any other choice is a window", {}, 7, kNativeWindowMode, std::nullopt},
      {"a floor-and-roof set waiting to be saved keeps the mode", with_items, 0, kNativeWindowMode,
       "Сохраните набор перекрытий и крыш или закройте окно построения."},
      {"a revision operation of the other mode keeps the mode", revision_window, 0,
       kNativeWindowMode, "Завершите текущую операцию с ревизиями или закройте её окно."},
      {"a revision operation of the same mode carries on", revision_window, 1, kNativeWindowMode,
       std::nullopt, true},
  };
  for (const Case& c : cases) {
    NativeConstructionWindow window = c.before;
    EXPECT_EQ(choose_native_construction_mode(window, {5, 3}, c.choice), c.refusal) << c.behaviour;
    EXPECT_TRUE(window.open) << c.behaviour;
    EXPECT_EQ(window.mode, c.mode) << c.behaviour;
    EXPECT_EQ(window.continue_revision, c.continues) << c.behaviour;
  }
  // A closed window starts from the selection; an open one keeps its own.
  NativeConstructionWindow window;
  EXPECT_EQ(choose_native_construction_mode(window, {5, 3}, 0), std::nullopt);
  EXPECT_EQ(window.seed, (std::vector<std::int64_t>{3, 5}));
  EXPECT_EQ(choose_native_construction_mode(window, {9}, 1), std::nullopt);
  EXPECT_EQ(window.seed, (std::vector<std::int64_t>{3, 5}));
  EXPECT_EQ(window.mode, kNativeWindowMode);
}

// The row drawn headless, its buttons found where they were drawn.
class ToolOptionsRowTest : public commands::testing::HeadlessFrame {
 protected:
  void SetUp() override {
    HeadlessFrame::SetUp();
    commands::set_ribbon_button_observer(
        [this](const commands::RibbonButtonPlace& place) { places[place.text] = place; });
  }
  void TearDown() override {
    commands::set_ribbon_button_observer(nullptr);
    HeadlessFrame::TearDown();
  }
  void draw() {
    places.clear();
    const ToolOptionsRefs refs{
        model, tabs, 0, tool, options, placement, level_index, native_choice, import_drawing};
    tool_options_row(refs, 780);
  }
  void press(const std::string& text) {
    frame({0, 0}, false, [&] { draw(); });
    ASSERT_TRUE(places.contains(text)) << text << " is not in the row";
    const commands::RibbonButtonPlace p = places[text];
    click({(p.min_x + p.max_x) / 2, (p.min_y + p.max_y) / 2}, [&] { draw(); });
  }
  bool shows(const std::string& text) {
    frame({0, 0}, false, [&] { draw(); });
    return places.contains(text);
  }

  Model model;
  std::vector<ViewRef> tabs{ViewRef::floor_plan(0)};
  Tool tool = Tool::initial(ToolKind::PlaceInstance);
  ToolOptions options = ToolOptions::defaults();
  ComponentPlacement placement;
  std::size_t level_index = 0;
  std::optional<std::uint8_t> native_choice;
  bool import_drawing = false;
  std::map<std::string, commands::RibbonButtonPlace> places;
};

TEST_F(ToolOptionsRowTest, TheTurnButtonGoesRoundInQuarters) {
  placement.requested_kind = static_cast<std::uint8_t>(ParametricFamilyKind::Component);
  placement.active_kind = placement.requested_kind;
  for (int i = 0; i < 3; ++i) press("+90° (Пробел)");
  EXPECT_DOUBLE_EQ(options.component_rotation_deg, 270);
  press("+90° (Пробел)");
  EXPECT_DOUBLE_EQ(options.component_rotation_deg, 0);
  EXPECT_EQ(tool.kind, ToolKind::PlaceInstance);
}

TEST_F(ToolOptionsRowTest, CancelLeavesTheToolAlsoHalfWayThroughItsInput) {
  tool = Tool::initial(ToolKind::Measure);
  tool.points = {{0, 0}, {1000, 0}};
  tool.started = true;
  press("Отмена (Esc)");
  EXPECT_EQ(tool, Tool{});
}

TEST_F(ToolOptionsRowTest, ANativeDoorOrWindowIsOfferedForRevit2023FilesOnly) {
  struct Case {
    const char* behaviour;
    ParametricFamilyKind kind;
    std::optional<std::uint32_t> year;
    std::optional<std::string> button;
    std::uint8_t choice = 0;
  };
  const Case cases[] = {
      {"a door in a 2023 file", ParametricFamilyKind::Door, 2023u, "Нативная дверь…", 0},
      {"a window in a 2023 file", ParametricFamilyKind::Window, 2023u, "Нативное окно…", 1},
      {"a door in a 2022 file", ParametricFamilyKind::Door, 2022u, std::nullopt},
      {"a window in a 2026 file", ParametricFamilyKind::Window, 2026u, std::nullopt},
      {"a column in a 2023 file", ParametricFamilyKind::StructuralColumn, 2023u, std::nullopt},
  };
  for (const Case& c : cases) {
    model.rvt_version = c.year;
    placement.requested_kind = static_cast<std::uint8_t>(c.kind);
    native_choice.reset();
    EXPECT_FALSE(shows("Нативная дверь…") && shows("Нативное окно…")) << c.behaviour;
    if (!c.button) {
      EXPECT_FALSE(shows("Нативная дверь…") || shows("Нативное окно…")) << c.behaviour;
      continue;
    }
    press(*c.button);
    EXPECT_EQ(native_choice, c.choice) << c.behaviour;
  }
}

TEST_F(ToolOptionsRowTest, TheBuiltInObjectTurnsAndATypeWithoutAnInstanceHereAsksForASample) {
  // Without a catalogue only the built-in object is offered: the turn shows.
  placement.requested_kind = static_cast<std::uint8_t>(ParametricFamilyKind::Component);
  placement.active_kind = placement.requested_kind;
  EXPECT_TRUE(shows("+90° (Пробел)"));
  // A chosen type with no instance on the level asks for a sample instead.
  placement.family_catalog = std::vector<FamilyTypeEntry>{{"Стол", 77, -2000080}};
  placement.native_type = 77;
  placement.needs_sample = true;
  placement.active_kind = kNativePlacementKind;
  EXPECT_FALSE(shows("+90° (Пробел)"));
}

// The host as the ribbon strip calls it, under a strip at the window's top.
class ToolOptionsPopupTest : public ToolOptionsRowTest {
 protected:
  void SetUp() override {
    ToolOptionsRowTest::SetUp();
    set_current_language(Language::Russian);
    app.adopt_loaded_model(make_loaded_model("дом", {{"Уровень 1", 0.0}}, 1));
    app.model->rvt_version = 2023u;
  }
  void host() { app.show_tool_options_popup(PanelRect{{0, 0}, {800, 130}}); }
  bool bar_drawn() {
    frame({0, 0}, false, [&] { host(); });
    const ImGuiWindow* bar = ImGui::FindWindowByName("tool_options_bar");
    return bar && bar->Active;
  }
  App app = App::create({}, std::nullopt, false, {});
};

TEST_F(ToolOptionsPopupTest, NothingWithSelectionEvenOverAModel) {
  app.activate_tool(Tool{});
  EXPECT_FALSE(bar_drawn());
  app.start_place_component(ParametricFamilyKind::Door);
  EXPECT_TRUE(bar_drawn());
  // The bar stands under the strip it was anchored to.
  const ImGuiWindow* bar = ImGui::FindWindowByName("tool_options_bar");
  EXPECT_FLOAT_EQ(bar->Pos.y, 130);
  EXPECT_LE(bar->Size.x, 792);
  app.model.reset();
  EXPECT_FALSE(bar_drawn());
}

TEST_F(ToolOptionsPopupTest, TheNativeDoorOpensTheNativeElementWindowOverTheSelection) {
  app.selection = {42};
  app.start_place_component(ParametricFamilyKind::Door);
  frame({0, 0}, false, [&] { host(); });
  ASSERT_TRUE(places.contains("Нативная дверь…"));
  const commands::RibbonButtonPlace p = places["Нативная дверь…"];
  click({(p.min_x + p.max_x) / 2, (p.min_y + p.max_y) / 2}, [&] { host(); });
  EXPECT_TRUE(app.native_construction.open);
  EXPECT_EQ(app.native_construction.mode, kNativeDoorMode);
  EXPECT_EQ(app.native_construction.seed, std::vector<std::int64_t>{42});
  // A set waiting in the window keeps it as it is and says why.
  app.native_construction.item_count = 1;
  app.native_construction.mode = kNativeWindowMode;
  click({(p.min_x + p.max_x) / 2, (p.min_y + p.max_y) / 2}, [&] { host(); });
  EXPECT_EQ(app.native_construction.mode, kNativeWindowMode);
  EXPECT_EQ(app.status, "Сохраните набор перекрытий и крыш или закройте окно построения.");
}

}  // namespace
}  // namespace dorvek
