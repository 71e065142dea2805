// The tool options bar: when it shows, which level it works on, what its
// row offers per tool and what its buttons do, and what its host does with
// the answers.

#include "src/app/application/tool_options_bar.hpp"

#include <map>

#include <gtest/gtest.h>
#include <imgui.h>
#include <imgui_internal.h>

#include "src/app/application/app_panels.hpp"
#include "src/app/application/tool_options_sections.hpp"
#include "src/app/commands/headless_frame_test_support.hpp"
#include "src/app/commands/ribbon_view.hpp"
#include "src/i18n/language.hpp"
#include "src/model/model.hpp"

namespace dorvek {
namespace {

using commands::LineKind;
using commands::RectangleKind;

// A default-constructed Tool is the selection tool, which has no bar even over an open model. The
// first check pairs an active wall tool with no model, so each of the two conditions is seen to
// hide the bar by itself.
TEST(ToolOptionsBarTest, ShownForAPlanToolOverAnOpenModelOnLevelOfTheActivePlan) {
  EXPECT_FALSE(tool_options_bar_shown(false, Tool::initial(ToolKind::Wall)));
  EXPECT_FALSE(tool_options_bar_shown(true, Tool{}));
  EXPECT_TRUE(tool_options_bar_shown(true, Tool::initial(ToolKind::PlaceInstance)));

  // tabs and active go into tool_options_level as they stand, and level is the index expected
  // back. It is a position in the model's level list, not an element id.
  struct Case {
    const char* behaviour;
    std::vector<ViewRef> tabs;
    std::size_t active;
    std::size_t level;
  };
  // The level follows the active tab alone: in the second case a floor plan of level 2 is open,
  // but the 3D view at index 1 is active, so the answer is 0. The last two cases hold the bounds
  // rule: index 4 with one tab, and index 0 with no tabs, must both fall back to level 0 without
  // reading the list.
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

// The layout is a pure function of the tool, so this table needs neither a frame nor a model. A
// change to a tool's section or to its prompt flag has to be made here as well.
TEST(ToolOptionsBarTest, EachToolHasItsOptionsAndItsPromptWhereTheOptionsDoNotSayIt) {
  using S = ToolOptionsSection;
  struct Case {
    Tool tool;
    ToolOptionsLayout layout;
  };
  // The section does not follow from the tool kind alone. A filled region gives None with a prompt
  // or FilledRegion without one, depending on its flag, and line elements share one section but
  // differ in the prompt: a grid or a duct goes without it, while a reference plane, a railing and
  // an area boundary keep it. Both dimension tools share GridDimension, and a note and a leader
  // text share TextNote.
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
      {Tool::filled_region(false), {S::FilledRegion, false}},
      {Tool::initial(ToolKind::CloudAlignment), {S::None, true}},
      {Tool::initial(ToolKind::ModelText), {S::ModelText, false}},
      {Tool::initial(ToolKind::ParallelDimension), {S::GridDimension, true}},
      {Tool::initial(ToolKind::LinearDimension), {S::GridDimension, true}},
      {Tool::initial(ToolKind::TextNote), {S::TextNote, false}},
      {Tool::initial(ToolKind::LeaderText), {S::TextNote, false}},
      {Tool::initial(ToolKind::SpotSlope), {S::SpotSlope, false}},
      {Tool::initial(ToolKind::RevisionCloud), {S::RevisionCloud, false}},
      {Tool::initial(ToolKind::Insulation), {S::Insulation, false}},
      {Tool::initial(ToolKind::NorthArrow), {S::NorthArrow, false}},
      {Tool::rectangle_of(RectangleKind::Floor), {S::RectElement, false}},
      {Tool::rectangle_of(RectangleKind::ShaftOpening), {S::RectElement, false}},
      {Tool::line_of(LineKind::Grid), {S::LineElement, false}},
      {Tool::line_of(LineKind::Duct), {S::LineElement, false}},
      {Tool::line_of(LineKind::ReferencePlane), {S::LineElement, true}},
      {Tool::line_of(LineKind::Railing), {S::LineElement, true}},
      {Tool::line_of(LineKind::AreaBoundary), {S::LineElement, true}},
  };
  // Layouts compare by section and prompt flag together through the defaulted operator==. The
  // tool's number is added to the message because the table has no text naming the case.
  for (const Case& c : cases)
    EXPECT_EQ(tool_options_layout(c.tool), c.layout) << "tool " << int(c.tool.number());
}

// choose_native_construction_mode changes the window it is given and returns a message when it
// refuses the switch, or nullopt when it goes through. A refusal leaves the mode alone but still
// leaves the window open, so the user can see the work that holds it.
TEST(NativeConstructionWindowTest, TheModeFollowsTheChoiceUnlessWorkInTheWindowWouldBeCut) {
  struct Case {
    const char* behaviour;
    NativeConstructionWindow before;
    std::uint8_t choice;
    std::uint8_t mode;
    std::optional<std::string_view> refusal;
    bool continues = false;
  };
  // Two items are waiting while the window is in window mode, so asking for a door (choice 0) is a
  // change of mode and is refused.
  NativeConstructionWindow with_items;
  with_items.open = true;
  with_items.item_count = 2;
  with_items.mode = kNativeWindowMode;
  // Here a revision operation holds the window instead of a set of items. It blocks a change to
  // the other mode, while a request for the mode it already runs in lets it continue.
  NativeConstructionWindow revision_window;
  revision_window.open = true;
  revision_window.mode = kNativeWindowMode;
  revision_window.revision_mode = kNativeWindowMode;
  // Choice 0 means a door and other values give a window, which the 7 checks. The last two cases
  // start from the same window: choice 0 is refused because the operation runs in window mode, and
  // choice 1 matches that mode, so continue_revision is set.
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
    // The call writes into the window, so each case works on its own copy and the two prepared
    // windows can serve several cases.
    NativeConstructionWindow window = c.before;
    EXPECT_EQ(choose_native_construction_mode(window, {5, 3}, c.choice), c.refusal) << c.behaviour;
    EXPECT_TRUE(window.open) << c.behaviour;
    EXPECT_EQ(window.mode, c.mode) << c.behaviour;
    EXPECT_EQ(window.continue_revision, c.continues) << c.behaviour;
  }
  // A closed window starts from the selection; an open one keeps its own.
  NativeConstructionWindow window;
  // The first call opens the window and takes the selection as its seed, which reads back in
  // ascending order: {5, 3} gives {3, 5}. The second call finds the window open, so the selection
  // {9} is ignored, yet the mode still moves to window because neither items nor a revision
  // operation hold it.
  EXPECT_EQ(choose_native_construction_mode(window, {5, 3}, 0), std::nullopt);
  EXPECT_EQ(window.seed, (std::vector<std::int64_t>{3, 5}));
  EXPECT_EQ(choose_native_construction_mode(window, {9}, 1), std::nullopt);
  EXPECT_EQ(window.seed, (std::vector<std::int64_t>{3, 5}));
  EXPECT_EQ(window.mode, kNativeWindowMode);
}

// The row drawn headless, its buttons found where they were drawn.
class ToolOptionsRowTest : public commands::testing::HeadlessFrame {
 protected:
  // The observer is told the text and the place of what the row draws, and the map keeps the last
  // place for each text. The base SetUp runs first, and the observer is set before a test draws
  // its first frame.
  void SetUp() override {
    HeadlessFrame::SetUp();
    commands::set_ribbon_button_observer(
        [this](const commands::RibbonButtonPlace& place) { places[place.text] = place; });
  }
  // The observer captures this fixture and is registered outside it, so it has to be cleared
  // before the fixture is destroyed; otherwise a later frame would write into a dead map.
  void TearDown() override {
    commands::set_ribbon_button_observer(nullptr);
    HeadlessFrame::TearDown();
  }
  void draw() {
    // Without this, a text drawn in an earlier frame would still be found, and the checks that
    // something is absent would fail.
    places.clear();
    // The refs point at the fixture's own members, so what a widget edits can be read back from
    // options, tool or native_choice after the frame. The active tab is fixed at index 0: a test
    // that wants another view replaces tabs.
    const ToolOptionsRefs refs{
        model, tabs, 0, tool, options, placement, level_index, native_choice, import_drawing};
    tool_options_row(refs, 780);
  }
  void press(const std::string& text) {
    // A first frame with the mouse up lays the row out and records where the button stands, since
    // its place depends on the tool and on how the row wraps.
    frame({0, 0}, false, [&] { draw(); });
    // A failed ASSERT returns from this helper but not from the test that called it, so the test's
    // later expectations still run and may fail too.
    ASSERT_TRUE(places.contains(text)) << text << " is not in the row";
    // This has to be a copy: the click draws the row again, and draw() clears the map that a
    // reference would point into.
    const commands::RibbonButtonPlace p = places[text];
    click({(p.min_x + p.max_x) / 2, (p.min_y + p.max_y) / 2}, [&] { draw(); });
  }
  // Each call draws a fresh frame, so it reflects whatever the test set just before. The text must
  // match a key in full: "Шаг" is not found by way of "Шаг сетки", nor "Отметка" by way of
  // "Отметка Z (мм):". Labels, check boxes and prompts are looked up this way too, not just
  // buttons.
  bool shows(const std::string& text) {
    frame({0, 0}, false, [&] { draw(); });
    return places.contains(text);
  }

  Model model;
  std::vector<ViewRef> tabs{ViewRef::floor_plan(0)};
  Tool tool = Tool::initial(ToolKind::PlaceInstance);
  ToolOptions options = ToolOptions::defaults();
  ComponentPlacement placement;
  // Tests set this index directly; it is not worked out from tabs here, so the two can name
  // different levels.
  std::size_t level_index = 0;
  std::optional<std::uint8_t> native_choice;
  bool import_drawing = false;
  std::map<std::string, commands::RibbonButtonPlace> places;
};

TEST_F(ToolOptionsRowTest, TheTurnButtonGoesRoundInQuarters) {
  // Both kinds are set alike so that the row treats the component as the object being placed and
  // offers the turn.
  placement.requested_kind = static_cast<std::uint8_t>(ParametricFamilyKind::Component);
  placement.active_kind = placement.requested_kind;
  for (int i = 0; i < 3; ++i) press("+90° (Пробел)");
  EXPECT_DOUBLE_EQ(options.component_rotation_deg, 270);
  // The fourth quarter would make 360, and the angle has to come back to 0 instead of growing.
  press("+90° (Пробел)");
  EXPECT_DOUBLE_EQ(options.component_rotation_deg, 0);
  EXPECT_EQ(tool.kind, ToolKind::PlaceInstance);
}

TEST_F(ToolOptionsRowTest, CancelLeavesTheToolAlsoHalfWayThroughItsInput) {
  tool = Tool::initial(ToolKind::Measure);
  // Two points and the started flag put the tool in the middle of its input. Comparing the whole
  // tool with Tool{} afterwards shows that the points and the flag went as well as the kind.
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
  // The offer needs both a door or window and the year 2023. The years 2022 and 2026 lie on either
  // side of it, and the column shows that the year is not enough by itself.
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
    // The answer of the case before must not pass for this one. An empty slot also differs from a
    // stored 0, which is the answer for a door.
    native_choice.reset();
    // The two buttons exclude each other whatever the case. Each shows() is a frame of its own, so
    // the two texts are looked for in two frames drawn from the same state.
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
  // The chosen type is the catalogue's entry 77. With needs_sample set there is nothing yet to
  // turn, so the turn button leaves the row.
  placement.native_type = 77;
  placement.needs_sample = true;
  placement.active_kind = kNativePlacementKind;
  EXPECT_FALSE(shows("+90° (Пробел)"));
}

TEST_F(ToolOptionsRowTest, EveryTwoPointAndTwoCornerKindShowsItsOwnOptions) {
  struct Case {
    Tool tool;
    std::string shown;  // the first text of its options
    std::string absent;
  };
  // The absent text is mostly one that belongs to another kind, often a neighbour in the table, so
  // a tool sent to the wrong group of options fails on one side or the other. Kinds without fields
  // of their own, such as the reference plane and the shaft opening, are recognised by their
  // prompt.
  const Case cases[] = {
      {Tool::line_of(LineKind::CurtainWall), "Шаг импостов (мм):", "Ступеней:"},
      {Tool::line_of(LineKind::Stair), "Ступеней:", "Шаг импостов (мм):"},
      {Tool::line_of(LineKind::Beam), "Профиль:", "Ось от уровня"},
      {Tool::line_of(LineKind::Truss), "Отметка Z (мм):", "Профиль:"},
      {Tool::line_of(LineKind::PathReinforcement), "Длина стержня", "Катет"},
      {Tool::line_of(LineKind::Rebar), "Отметка", "Длина стержня"},
      {Tool::line_of(LineKind::Bolts), "Шаг болтов M20", "Катет"},
      {Tool::line_of(LineKind::Weld), "Катет", "Шаг болтов M20"},
      {Tool::line_of(LineKind::Grid), "Метка оси:", "Ось от уровня"},
      {Tool::line_of(LineKind::Duct), "Ось от уровня", "Диаметр"},
      {Tool::line_of(LineKind::Pipe), "Диаметр", "Высота"},
      {Tool::line_of(LineKind::ReferencePlane),
       tool_prompt_text(Tool::line_of(LineKind::ReferencePlane)), "Отметка"},
      {Tool::rectangle_of(RectangleKind::BeamSystem), "Шаг", "Шаг сетки"},
      {Tool::rectangle_of(RectangleKind::AreaReinforcement), "Шаг сетки", "Ширина"},
      {Tool::rectangle_of(RectangleKind::Ceiling), "Толщина (мм):", "Нативное перекрытие"},
      {Tool::rectangle_of(RectangleKind::Room), "Имя помещения:", "Толщина (мм):"},
      {Tool::rectangle_of(RectangleKind::Toposurface), "Рельеф TIN (мм):", "Высота (мм):"},
      {Tool::rectangle_of(RectangleKind::ShaftOpening),
       commands::rectangle_first_prompt(RectangleKind::ShaftOpening), "Отметка"},
      {Tool::initial(ToolKind::ModelText), "Размер шрифта", "Текст заметки:"},
      {Tool::initial(ToolKind::TextNote), "С выноской", "Размер шрифта"},
      {Tool::initial(ToolKind::SpotSlope), "Уклон (%):", "Штриховка:"},
      {Tool::initial(ToolKind::RevisionCloud), "Метка ревизии:", "Уклон (%):"},
      {Tool::initial(ToolKind::Insulation), "Толщина утеплителя", "Уклон (%):"},
      {Tool::initial(ToolKind::NorthArrow), "Угол севера (°):", "Уклон (%):"},
      {Tool::filled_region(false), "Маскировка (белая)", "Уклон (%):"},
      {Tool::filled_region(true), tool_prompt_text(Tool::filled_region(true)), "Штриховка:"},
  };
  for (const Case& c : cases) {
    // One fixture serves the whole table. Only the tool is replaced, so options and placement
    // carry over from case to case and the texts must depend on the tool itself.
    tool = c.tool;
    EXPECT_TRUE(shows(c.shown)) << int(tool.number()) << " does not show " << c.shown;
    EXPECT_FALSE(shows(c.absent)) << int(tool.number()) << " shows " << c.absent;
    EXPECT_TRUE(shows("Отмена (Esc)")) << int(tool.number());
  }
  // A grid's prompt is left out: its label field says what comes next.
  tool = Tool::line_of(LineKind::Grid);
  EXPECT_FALSE(shows(tool_prompt_text(tool)));
}

TEST_F(ToolOptionsRowTest, ChoicesAreStoredWhereTheNextElementReadsThem) {
  tool = Tool::filled_region(false);
  // Each radio button writes its own number, here 3 and then 0. Pressing a second one checks that
  // the stored pattern is replaced, including by 0.
  press("Сплошная заливка");
  EXPECT_EQ(options.hatch_pattern, 3);
  press("Штриховка 45°");
  EXPECT_EQ(options.hatch_pattern, 0);
  tool = Tool::line_of(LineKind::Beam);
  press("Труба / Круг");
  EXPECT_EQ(options.member_profile, 2);
  // The flat roof is the roof's shape 0; unticking it gives the gable back.
  tool = Tool::rectangle_of(RectangleKind::Roof);
  // The check box stands for one value of roof_shape: ticking it stores 0 and unticking it stores
  // 1, so the earlier shape is not remembered.
  press("Плоская");
  EXPECT_EQ(options.roof_shape, 0);
  press("Плоская");
  EXPECT_EQ(options.roof_shape, 1);
  tool = Tool::initial(ToolKind::TextNote);
  press("С выноской");
  EXPECT_TRUE(options.note_leader);
}

TEST_F(ToolOptionsRowTest, NativeFloorsAndRoofsAreOfferedInRevit2023ProjectsOnly) {
  tool = Tool::rectangle_of(RectangleKind::Floor);
  // A stale tick must not count where the native floor is not offered. With the year 2022, and
  // later with the kind "rfa", the check box stays away, and in the 2022 project the ordinary
  // thickness field is shown although the flag is still true.
  options.native_floor = true;  // left over from another document
  model.rvt_version = 2022u;
  model.document_kind = "rvt";
  EXPECT_FALSE(shows("Нативное перекрытие"));
  EXPECT_TRUE(shows("Толщина (мм):"));
  model.rvt_version = 2023u;
  model.document_kind = "rfa";
  EXPECT_FALSE(shows("Нативное перекрытие"));
  model.document_kind = "rvt";
  // Year and kind now both fit, so the flag left on takes effect at once: the prompt for the two
  // corners stands in place of the thickness.
  EXPECT_TRUE(shows("Укажите два противоположных угла перекрытия на плане."));
  EXPECT_FALSE(shows("Толщина (мм):"));
  press("Нативное перекрытие");
  EXPECT_FALSE(options.native_floor);
  EXPECT_TRUE(shows("Толщина (мм):"));
  // Switching the native floor on and off leaves the ordinary floor's thickness as it was.
  EXPECT_DOUBLE_EQ(options.floor_thickness_mm, 220);

  tool = Tool::rectangle_of(RectangleKind::Roof);
  EXPECT_TRUE(shows("Подъём конька (мм):"));
  // The roof has its own switch, off until pressed here. Turning it on swaps the ridge rise for
  // the native roof's own choices.
  press("Нативная крыша");
  EXPECT_TRUE(shows("Вальмовая"));
  EXPECT_FALSE(shows("Подъём конька (мм):"));
}

TEST(ToolOptionsUnitsTest, ModelTextSizesShowInTheProjectsUnitAndMoveAMillimetreAPixel) {
  // The suffix is a translated unit mark, so the language has to be fixed before the Russian marks
  // are compared.
  set_current_language(Language::Russian);
  struct Case {
    LengthUnit unit;
    double shown, min, max;
    const char* suffix;
    int decimals;
  };
  // Each value is the millimetres divided by the unit's size: 300 mm is 300 / 10 = 30 cm or 300 /
  // 1000 = 0.3 m. The decimals let a single millimetre show: 0.1 in centimetres needs one, while
  // 0.001 in metres and about 0.0033 in feet need three.
  const Case cases[] = {
      {LengthUnit::Mm, 300, 10, 10000, " мм", 0},
      {LengthUnit::Cm, 30, 1, 1000, " см", 1},
      {LengthUnit::M, 0.3, 0.01, 10, " м", 3},
      {LengthUnit::Ft, 300 / 304.8, 10 / 304.8, 10000 / 304.8, " фт", 3},
  };
  for (const Case& c : cases) {
    const UnitLengthDrag drag = unit_length_drag_of(300, 10, 10000, c.unit);
    EXPECT_NEAR(drag.shown, c.shown, 1e-9) << c.suffix;
    EXPECT_NEAR(drag.min, c.min, 1e-9) << c.suffix;
    EXPECT_NEAR(drag.max, c.max, 1e-9) << c.suffix;
    EXPECT_EQ(drag.suffix, c.suffix);
    EXPECT_EQ(drag.decimals, c.decimals) << c.suffix;
    // One pixel is one millimetre in every unit.
    EXPECT_NEAR(drag.speed * millimetres_per_unit(c.unit), 1.0, 1e-6) << c.suffix;
  }
  // The table's row for feet repeats the formula of the code, so this compares the result with a
  // number worked out by hand: 300 / 304.8 is about 0.984.
  EXPECT_NEAR(unit_length_drag_of(300, 10, 10000, LengthUnit::Ft).shown, 0.984, 5e-4);
}

TEST_F(ToolOptionsRowTest, DimensionsChooseAmongTheActiveLevelsPlanViews) {
  model.levels = {{10, "Уровень 1", 0.0}, {20, "Уровень 2", 10.0}};
  // Plans refer to a level by its id, while the code is given the level's index: index 0 leads to
  // id 10 and so to plans 101 and 102, in list order. Plan 201 stands between them to show that
  // the filter does not depend on neighbouring entries.
  model.dimension_plans = {{101, 10, "План 1"}, {201, 20, "План 2"}, {102, 10, "План 1 — копия"}};
  struct Case {
    const char* behaviour;
    std::size_t level;
    std::optional<std::int64_t> chosen;
    std::size_t plans;
    std::optional<std::int64_t> effective;
  };
  // A choice counts only among the plans of the level at hand. With 201 chosen on the first level,
  // the candidates are 101 and 102, so 101 takes effect. Index 5 is past the two levels and gives
  // an empty list with no effective plan, even though 101 exists.
  const Case cases[] = {
      {"nothing chosen: the level's first view", 0, std::nullopt, 2, 101},
      {"a view of this level stays chosen", 0, 102, 2, 102},
      {"a view of another level gives this level's first", 0, 201, 2, 101},
      {"a level with one view", 1, std::nullopt, 1, 201},
      {"a level past the list has none", 5, 101, 0, std::nullopt},
  };
  for (const Case& c : cases) {
    const DimensionPlanChoice choice = dimension_plan_choice(model, c.level, c.chosen);
    EXPECT_EQ(choice.plans.size(), c.plans) << c.behaviour;
    EXPECT_EQ(choice.effective, c.effective) << c.behaviour;
  }
  tool = Tool::initial(ToolKind::ParallelDimension);
  // The stored choice belongs to the second level while the first is shown, so the box falls back
  // to "План 1". Drawing must leave the stored 201 alone, so that it holds again on its own level;
  // only a pick from the list writes it.
  options.dimension_plan_view = 201;
  EXPECT_TRUE(shows("План размеров"));
  EXPECT_TRUE(shows("План 1")) << "the first view of the level stands in the list's box";
  EXPECT_EQ(options.dimension_plan_view, 201) << "showing a view is no choice of it";
  EXPECT_TRUE(shows(tool_prompt_text(tool)));
  // The second level has a single plan, and the chooser needs at least two.
  level_index = 1;
  EXPECT_FALSE(shows("План размеров"));
  level_index = 0;
  // On a 3D view the chooser goes, but the tool's prompt stays, because the prompt is governed by
  // the tool's layout and not by the view.
  tabs = {ViewRef::default_3d()};
  EXPECT_FALSE(shows("План размеров"));
  EXPECT_TRUE(shows(tool_prompt_text(tool)));
}

// The host as the ribbon strip calls it, under a strip at the window's top.
class ToolOptionsPopupTest : public ToolOptionsRowTest {
 protected:
  // The host draws from app, not from the model, tool and options inherited from the row fixture.
  // Tests of this class have to change app's members, and the inherited press() and shows() would
  // draw the other row.
  void SetUp() override {
    ToolOptionsRowTest::SetUp();
    set_current_language(Language::Russian);
    app.adopt_loaded_model(make_loaded_model("дом", {{"Уровень 1", 0.0}}, 1));
    app.model->rvt_version = 2023u;
  }
  // The rectangle is the strip the bar hangs from, with its lower edge at 130. Unlike draw(), this
  // does not clear places, so a text found there may come from an earlier frame.
  void host() { app.show_tool_options_popup(PanelRect{{0, 0}, {800, 130}}); }
  bool bar_drawn() {
    frame({0, 0}, false, [&] { host(); });
    const ImGuiWindow* bar = ImGui::FindWindowByName("tool_options_bar");
    // ImGui keeps a window after it stops being drawn, so finding it by name is not enough; Active
    // tells whether this frame submitted it. Before the first drawing there is no window and the
    // pointer is null.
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
  // The door tool is still active at this point, so it is the closed model alone that takes the
  // bar away.
  app.model.reset();
  EXPECT_FALSE(bar_drawn());
}

TEST_F(ToolOptionsPopupTest, TheNativeDoorOpensTheNativeElementWindowOverTheSelection) {
  app.selection = {42};
  app.start_place_component(ParametricFamilyKind::Door);
  // This frame records where the button stands. The place is then copied and used for both clicks,
  // which relies on the bar keeping its layout in between.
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
  // The same button asks for a door again, but one waiting item holds the window in window mode.
  // The refusal returned by the mode choice ends up in the status line.
  click({(p.min_x + p.max_x) / 2, (p.min_y + p.max_y) / 2}, [&] { host(); });
  EXPECT_EQ(app.native_construction.mode, kNativeWindowMode);
  EXPECT_EQ(app.status, "Сохраните набор перекрытий и крыш или закройте окно построения.");
}

// A door request of the native element window is checked against the open
// project: anything but a Revit 2023 project is refused in the error window
// and the model, its bytes and the witness stay as they were; a 2023 project
// passes the checks and is told that this build writes no door from
// revisions.
TEST_F(ToolOptionsPopupTest, ADoorRequestOfTheNativeElementWindowRefusesAndChangesNothing) {
  const std::vector<std::uint8_t> bytes{1, 2, 3, 4};
  app.model->baseline_rvt_bytes = bytes;
  app.native_construction.revision.new_element_id_text = "900001";
  const NativeElementRequest request =
      FromRevision{std::int64_t{7}, false, 0, 900001, NativeElementKind::Door};
  struct Case {
    std::optional<std::uint32_t> release;
    const char* kind;
    const char* detail;
  } cases[] = {
      {2019u, "rvt", "Откройте проект RVT 2023."},
      {2023u, "rfa", "Откройте проект RVT 2023."},
      {2023u, "rvt", "Выберите обе ревизии."},
  };
  for (const Case& c : cases) {
    app.model->rvt_version = c.release;
    app.model->document_kind = c.kind;
    // Clearing the notice makes each case raise its own; the first two expect the same text, so a
    // leftover would go unnoticed.
    app.dialogs.error_notice.reset();
    // The counts are taken before the request and compared after it, so a refusal that had already
    // added an element or a journal entry would show.
    const std::size_t elements = app.model->elements.size();
    const std::size_t journal = app.model->journal.size();
    run_native_revision_request(app, request);
    ASSERT_TRUE(app.dialogs.error_notice) << c.detail;
    EXPECT_EQ(app.dialogs.error_notice->title, "Не удалось создать нативный элемент");
    EXPECT_EQ(app.dialogs.error_notice->detail, c.detail);
    EXPECT_EQ(app.model->baseline_rvt_bytes, bytes);
    EXPECT_EQ(app.model->elements.size(), elements);
    EXPECT_EQ(app.model->journal.size(), journal);
    EXPECT_FALSE(app.opening_witness);
  }
  // With no model the request must still end in a notice. The last one is not cleared here, so the
  // new detail also shows that a later refusal replaces the earlier one.
  app.model.reset();
  run_native_revision_request(app, request);
  EXPECT_EQ(app.dialogs.error_notice->detail, "Нет открытого проекта");
}

}  // namespace
}  // namespace dorvek
