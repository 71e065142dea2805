// The keyboard commands on plans and selections: ZO / ZP / ZA / ZF on a
// floor plan, Ctrl+C, Ctrl+A, SA, and the lapse of a half-typed code.

#include <array>
#include <cctype>
#include <cmath>
#include <limits>
#include <memory>

#include <gtest/gtest.h>

#include "src/app/application/app.hpp"
#include "src/app/application/ifc_column_fixture.hpp"
#include "src/app/application/model_scene.hpp"
#include "src/app/commands/command_availability.hpp"
#include "src/app/commands/command_codes.hpp"
#include "src/app/views/views_state.hpp"
#include "src/i18n/language.hpp"
#include "src/i18n/tr.hpp"
#include "src/model/ifc_import/ifc_reader.hpp"
#include "src/model/model.hpp"
#include "src/model/records/face_dimension.hpp"
#include "src/plan_view/plan_views.hpp"

namespace dorvek {
namespace {

App app_with_elements() {
  set_current_language(Language::Russian);
  App app = App::create({}, std::nullopt, false, {});
  app.adopt_loaded_model(make_loaded_model("m", {{"Этаж 1", 0.0}, {"Этаж 2", 10.0}}, 1));
  Model& model = *app.model;
  const ElementId first = model.levels[0].id, second = model.levels[1].id;
  auto add = [&](ElementId id, std::string ifc, std::string name, std::optional<ElementId> type,
                 std::optional<ElementId> level) {
    Element element;
    element.id = id;
    element.ifc = std::move(ifc);
    element.name = std::move(name);
    element.type_id = type;
    element.level = level;
    model.elements[id] = std::move(element);
  };
  add(10, "IFCDOOR", "Дверь 900", 500, first);
  add(11, "IFCDOOR", "Дверь 900", 500, second);
  add(12, "IFCDOOR", "Дверь 1200", 501, first);
  add(13, "IFCFURNITURE", "Стул", std::nullopt, first);
  add(14, "IFCFURNITURE", "Стул", std::nullopt, second);
  add(15, "IFCFURNITURE", "Стол", std::nullopt, first);
  add(16, "IFCWALL", "Стена", 502, std::nullopt);
  ++model.revision;
  return app;
}

TEST(KeyboardCommandsTest, ZoomCodesOnAFloorPlanUseItsOwnHistory) {
  App app = app_with_elements();
  app.views->plan_views = std::make_shared<PlanViews>();
  app.open_view(ViewRef::floor_plan(0));
  // A plan never drawn has no state: ZO only reports, ZP has nothing.
  app.execute_command(Command::of(CommandId::ZoomOut));
  EXPECT_EQ(app.status, "Масштаб уменьшен в 2 раза (ZO).");
  EXPECT_TRUE(app.views->plan_zoom_history.empty());
  app.execute_command(Command::of(CommandId::ZoomPrevious));
  EXPECT_EQ(app.status, "История масштабирования плана пуста.");

  PlanViewState& plan = app.views->plan_views->state_for(*app.model, 0, false);
  plan.scale = 0.08;
  plan.center_mm = {100, 200};
  const float distance = app.views->view3d.distance;
  app.execute_command(Command::of(CommandId::ZoomOut));
  EXPECT_DOUBLE_EQ(plan.scale, 0.04);
  EXPECT_EQ(app.views->view3d.distance, distance) << "the 3D camera is not the plan's";
  plan.center_mm = {7, 7};
  app.execute_command(Command::of(CommandId::ZoomPrevious));
  EXPECT_DOUBLE_EQ(plan.scale, 0.08);
  EXPECT_EQ(plan.center_mm, (std::array<double, 2>{100, 200}));
  EXPECT_EQ(app.status, "Восстановлен предыдущий масштаб плана (ZP).");
  // The scale stays within its bounds however often it is halved.
  plan.scale = 0.00001;
  app.execute_command(Command::of(CommandId::ZoomOut));
  EXPECT_DOUBLE_EQ(plan.scale, 0.00001);
  // ZF fits the active plan; ZA every plan already shown.
  plan.fit_requested = false;
  app.execute_command(Command::of(CommandId::ZoomToFit));
  EXPECT_TRUE(plan.fit_requested);
  PlanViewState& other = app.views->plan_views->state_for(*app.model, 1, false);
  plan.fit_requested = other.fit_requested = false;
  app.execute_command(Command::of(CommandId::ZoomAllViews));
  EXPECT_TRUE(plan.fit_requested && other.fit_requested);
  EXPECT_EQ(app.status, "Все открытые виды вписаны по модели (ZA).");
  // A history entry of another level is not this plan's.
  app.open_view(ViewRef::floor_plan(1));
  app.views->plan_zoom_history = {{{1, 1}, 0, 0.5}};
  app.execute_command(Command::of(CommandId::ZoomPrevious));
  EXPECT_EQ(app.status, "История масштабирования плана пуста.");
  EXPECT_EQ(app.views->plan_zoom_history.size(), 1u);
}

TEST(KeyboardCommandsTest, CopySelectAllVisibleAndSelectAllInstances) {
  App app = app_with_elements();
  app.execute_command(Command::of(CommandId::CopyToClipboard));
  EXPECT_EQ(app.status, "Нет выбранных элементов для копирования (Ctrl+C).");
  app.selection = {12, 10};
  app.execute_command(Command::of(CommandId::CopyToClipboard));
  EXPECT_EQ(app.command_state.element_clipboard, (std::vector<std::int64_t>{10, 12}));
  EXPECT_EQ(app.status, "Скопировано в буфер элементов: 2 (Ctrl+V — вставить).");

  // Ctrl+A in 3D: everything not hidden; on a plan, its level's elements.
  app.views->per_view_display[ViewRef::default_3d()].hidden = {15};
  app.execute_command(Command::of(CommandId::SelectAllVisible));
  EXPECT_EQ(app.selection, (std::set<std::int64_t>{10, 11, 12, 13, 14, 16}));
  EXPECT_EQ(app.status, "Выбрано видимых элементов (Ctrl+A): 6.");
  app.open_view(ViewRef::floor_plan(1));
  app.execute_command(Command::of(CommandId::SelectAllVisible));
  EXPECT_EQ(app.selection, (std::set<std::int64_t>{11, 14}));

  // SA: the same type anywhere; untyped elements by category and name.
  app.selection = {10, 13};
  app.type_code_text(U"s", 0);
  app.type_code_text(U"a", 0.1);
  EXPECT_EQ(app.selection, (std::set<std::int64_t>{10, 11, 13, 14}));
  EXPECT_EQ(app.status, "Выбрано всех экземпляров во всём проекте (SA): 4.");
  // In the view: on the plan of level 2 only.
  app.selection = {10};
  app.select_all_instances(true);
  EXPECT_EQ(app.selection, (std::set<std::int64_t>{11}));
  EXPECT_EQ(app.status, "Выбрано всех экземпляров на виде: 1.");
  app.selection.clear();
  app.select_all_instances(false);
  EXPECT_EQ(app.status, "Сначала выберите элемент-образец.");
}

// Hide and isolate act on the active view only, through what that view
// hides for now; "reveal" gives the view back everything.
TEST(KeyboardCommandsTest, HideIsolateAndRevealKeepToTheActiveView) {
  App app = app_with_elements();
  app.open_view(ViewRef::default_3d());
  const auto hidden = [&app] {
    app.refresh_hidden_elements();
    return std::set<std::int64_t>(app.views->hidden_elements.begin(),
                                  app.views->hidden_elements.end());
  };
  app.execute_command(Command::of(CommandId::HideInView));
  EXPECT_EQ(app.status, "Сначала выберите элементы.");
  app.selection = {10};
  app.execute_command(Command::of(CommandId::HideInView));
  EXPECT_EQ(hidden(), (std::set<std::int64_t>{10}));
  // The furniture alone: every other category goes.
  app.selection = {13};
  app.execute_command(Command::of(CommandId::IsolateCategory));
  EXPECT_EQ(hidden(), (std::set<std::int64_t>{10, 11, 12, 16}));
  app.execute_command(Command::of(CommandId::IsolateInView));
  EXPECT_EQ(hidden(), (std::set<std::int64_t>{10, 11, 12, 14, 15, 16}));
  // Another view hides nothing of it.
  app.open_view(ViewRef::floor_plan(0));
  EXPECT_TRUE(hidden().empty());
  app.open_view(ViewRef::default_3d());
  app.execute_command(Command::of(CommandId::RevealHidden));
  EXPECT_TRUE(hidden().empty());
}

// Ctrl+Z and Ctrl+Y step the model's history and say what they did, also
// when there is nothing to step.
TEST(KeyboardCommandsTest, UndoAndRedoStepTheModelHistory) {
  App app = app_with_elements();
  app.undo_or_redo(false);
  EXPECT_EQ(app.status, "Нечего отменять.");
  app.selection = {16};
  app.execute_command(Command::of(CommandId::Delete));
  ASSERT_FALSE(app.model->element(16)) << app.status;
  app.undo_or_redo(false);
  EXPECT_TRUE(app.model->element(16));
  EXPECT_EQ(app.status, "Изменение отменено (Ctrl+Z).");
  app.undo_or_redo(true);
  EXPECT_FALSE(app.model->element(16));
  EXPECT_EQ(app.status, "Изменение повторено (Ctrl+Y).");
  app.undo_or_redo(true);
  EXPECT_EQ(app.status, "Нечего повторять.");
}

// A face dimension picked on the plan is deleted with the elements picked
// beside it, and one Ctrl+Z brings both back.
TEST(KeyboardCommandsTest, DeleteRemovesAPickedFaceDimensionWithTheElementsInOneStep) {
  App app = app_with_elements();
  FaceDimension dimension;
  dimension.id = kFaceDimensionIdEnd - 1;
  dimension.witnesses = {PointWitness{{0, 0}}, PointWitness{{1000, 0}}};
  dimension.placement = {500, 500};
  app.model->face_dims.push_back(dimension);
  app.selection = {16, dimension.id};
  app.execute_command(Command::of(CommandId::Delete));
  EXPECT_EQ(app.status, "Удалено: 2");
  EXPECT_TRUE(app.model->face_dims.empty());
  EXPECT_FALSE(app.model->element(16));
  app.undo_or_redo(false);
  ASSERT_EQ(app.model->face_dims.size(), 1u);
  EXPECT_EQ(app.model->face_dims[0], dimension);
  EXPECT_TRUE(app.model->element(16));
}

// Every code of the table, typed, reaches its command: the window answers
// with something the user sees (a status text, a tool, a view, a window, a
// changed view setting), or with why this build cannot run it; never silence.
TEST(KeyboardCommandsTest, EveryTypedCodeRunsItsCommandOrSaysWhyNot) {
  App app = app_with_elements();
  app.open_view(ViewRef::default_3d());
  struct Seen {
    std::string status;
    ToolKind tool;
    std::vector<ViewRef> tabs;
    std::size_t active;
    bool thin;
    VisualStyle style;
    std::set<std::int64_t> selection;
    bool report;
    std::optional<std::uint8_t> snap;
    std::set<std::int64_t> hidden;
    bool section_box;
    bool palette;
    DialogFlags dialogs;
    bool operator==(const Seen&) const = default;
  };
  const auto seen = [&app] {
    app.refresh_hidden_elements();
    return Seen{app.status,
                app.command_state.tool.kind,
                app.views->view_tabs,
                app.views->active_tab,
                app.views->thin_lines,
                app.views->view3d.visual_style,
                app.selection,
                app.dialogs.report_window.has_value(),
                app.command_state.tool_options.snap_override,
                {app.views->hidden_elements.begin(), app.views->hidden_elements.end()},
                app.views->view3d.section_box.has_value(),
                app.command_state.show_properties_palette,
                app.dialogs.project.flags};
  };
  double time = 0;
  for (const commands::CommandCode& code : commands::command_code_table()) {
    app.status.clear();
    app.dialogs.report_window.reset();
    app.activate_tool(Tool{});
    app.selection = {10};
    // Something hidden already, so that showing it again is seen too.
    app.views->per_view_display.clear();
    app.views->per_view_display[ViewRef::default_3d()].hidden = {15};
    ++app.selection_revision;
    const Seen before = seen();
    std::u32string typed;
    for (const char c : code.latin) typed.push_back(static_cast<char32_t>(std::tolower(c)));
    time += 2;
    app.type_code_text(typed, time);
    EXPECT_TRUE(app.command_state.typed_code.letters.empty()) << code.latin;
    // The select tool, typed while it is the active one, has nothing to change.
    if (code.command.is_tool(ToolKind::Select)) continue;
    if (const auto reason = commands::command_unavailable_reason(code.command))
      EXPECT_EQ(app.status, std::string(tr(*reason))) << code.latin;
    else
      EXPECT_FALSE(seen() == before) << code.latin << " did nothing a user could see";
  }
}

// A frame that took longer than the typing pause does not lapse a code whose
// second letter was typed while it ran.
TEST(KeyboardCommandsTest, ASlowFrameDoesNotLapseACode) {
  App app = app_with_elements();
  app.type_code_text(U"t", 10.0);
  // The next frame starts 2 s later, the letter typed during the slow one.
  app.type_code_text(U"l", 12.0, 10.0);
  EXPECT_TRUE(app.views->thin_lines);
  EXPECT_TRUE(app.command_state.typed_code.letters.empty());
  // A real pause before the frame that reads the letter still lapses it.
  app.type_code_text(U"t", 20.0);
  app.type_code_text(U"l", 24.0, 22.0);
  EXPECT_TRUE(app.views->thin_lines);
  EXPECT_EQ(app.command_state.typed_code.letters, "L");
}

// A half-typed code lapses after the typing pause, and the window is told
// when, so an idle window still clears the status bar's badge.
TEST(KeyboardCommandsTest, AHalfTypedCodeLapses) {
  App app = app_with_elements();
  EXPECT_FALSE(app.lapse_typed_code(0));
  app.type_code_text(U"z", 10.0);
  const std::optional<double> left = app.lapse_typed_code(10.5);
  ASSERT_TRUE(left);
  EXPECT_NEAR(*left, 1.0, 1e-9);
  EXPECT_EQ(app.command_state.typed_code.letters, "Z");
  EXPECT_FALSE(app.lapse_typed_code(11.6));
  EXPECT_TRUE(app.command_state.typed_code.letters.empty());
}

// PP shows and hides the palette and says so; BX fits the section box
// around the selection (and asks for one without); the section box toggle
// switches the box off, and on again around the whole model or, in a saved
// 3D view, as that view stores it.
TEST(KeyboardCommandsTest, PaletteAndSectionBoxCommands) {
  App app = app_with_elements();
  double time = 0;
  const auto type = [&](std::u32string_view code) { app.type_code_text(code, time += 2); };
  type(U"pp");
  EXPECT_FALSE(app.command_state.show_properties_palette);
  EXPECT_EQ(app.status, "Палитра «Свойства» скрыта (PP).");
  type(U"pp");
  EXPECT_TRUE(app.command_state.show_properties_palette);
  EXPECT_EQ(app.status, "Палитра «Свойства» показана (PP).");

  // A column to put the box around.
  const std::string_view file = test::kIfcColumnFile;
  ASSERT_TRUE(app.model->import_ifc(
      std::span(reinterpret_cast<const std::uint8_t*>(file.data()), file.size()), false));
  app.scene = scene_for_model(*app.model);
  ASSERT_EQ(app.scene->elements.size(), 1u);
  const std::int64_t column = app.scene->elements.begin()->first;
  app.open_view(ViewRef::floor_plan(0));
  app.selection.clear();
  type(U"bx");
  EXPECT_EQ(app.status, "Сначала выберите элементы.");
  EXPECT_FALSE(app.views->view3d.section_box);
  app.selection = {column};
  type(U"bx");
  ASSERT_TRUE(app.views->view3d.section_box);
  EXPECT_EQ(app.active_view(), ViewRef::default_3d());
  // Around the 0.4 m column, not the model's padded box.
  const SectionBox around = *app.views->view3d.section_box;
  EXPECT_LT(around.max.x - around.min.x, 3.0f);

  const Command toggle = Command::of(CommandId::ToggleSectionBox);
  app.execute_command(toggle);
  EXPECT_FALSE(app.views->view3d.section_box);
  app.execute_command(toggle);
  ASSERT_TRUE(app.views->view3d.section_box);

  // A saved view that stores a box 10 ft wide gets that box back.
  View3DDef saved;
  saved.id = 900;
  saved.name = "{3D} box";
  SavedSectionBox stored;
  stored.origin = app.views->view3d_state.scene_origin;
  stored.basis = {{{1, 0, 0}, {0, 1, 0}, {0, 0, 1}}};
  stored.lo = {-5, -5, 0};
  stored.hi = {5, 5, 10};
  saved.section_box = stored;
  app.model->views_3d.push_back(saved);
  // Opened, it shows as saved: its box is stored but was not active.
  app.open_view(ViewRef::saved_view(900));
  EXPECT_FALSE(app.views->view3d.section_box);
  app.execute_command(toggle);
  ASSERT_TRUE(app.views->view3d.section_box);
  EXPECT_NEAR(app.views->view3d.section_box->max.x - app.views->view3d.section_box->min.x, 10.0f,
              1e-3f);
}

}  // namespace
}  // namespace dorvek

namespace dorvek {
namespace {

// A saved 3D view whose stored box has a NaN, infinite or flat bound (a
// damaged file, or a box Revit keeps switched off) opens without a section
// box even when the view says its box is on, and the box command then fits
// a box around the model instead of taking the unusable one.
TEST(KeyboardCommandsTest, ASavedBoxWithUnusableBoundsGivesNoBoxAndTheCommandFitsTheModel) {
  App app = app_with_elements();
  const double nan = std::numeric_limits<double>::quiet_NaN();
  const double inf = std::numeric_limits<double>::infinity();
  struct Case {
    const char* what;
    std::array<double, 3> lo, hi;
  };
  const Case cases[] = {
      {"a NaN lower bound", {-5, nan, 0}, {5, 5, 10}},
      {"a NaN upper bound", {-5, -5, 0}, {5, 5, nan}},
      {"an infinite bound", {-inf, -5, 0}, {5, 5, 10}},
      {"a flat axis", {-5, -5, 3}, {5, 5, 3}},
  };
  std::int64_t id = 950;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    View3DDef saved;
    saved.id = ++id;
    saved.name = c.what;
    SavedSectionBox stored;
    stored.origin = app.views->view3d_state.scene_origin;
    stored.basis = {{{1, 0, 0}, {0, 1, 0}, {0, 0, 1}}};
    stored.lo = c.lo;
    stored.hi = c.hi;
    saved.section_box = stored;
    saved.section_box_active = true;
    app.model->views_3d.push_back(saved);
    app.open_view(ViewRef::saved_view(id));
    EXPECT_FALSE(app.views->view3d.section_box);
    app.execute_command(Command::of(CommandId::ToggleSectionBox));
    ASSERT_TRUE(app.views->view3d.section_box);
    const SectionBox& box = *app.views->view3d.section_box;
    for (int k = 0; k < 3; ++k) {
      EXPECT_TRUE(std::isfinite(box.min[k]) && std::isfinite(box.max[k]));
      EXPECT_LT(box.min[k], box.max[k]);
    }
    app.execute_command(Command::of(CommandId::ToggleSectionBox));
  }
}

}  // namespace
}  // namespace dorvek
