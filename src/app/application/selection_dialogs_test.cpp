// The selection filter, the select-by-code window and the global
// parameters as the host applies them.

#include <gtest/gtest.h>

#include "src/app/application/app.hpp"
#include "src/app/application/selection_dialogs_host.hpp"
#include "src/app/commands/command_availability.hpp"
#include "src/i18n/language.hpp"
#include "src/model/model.hpp"

namespace dorvek {
namespace {

// Exercises the dialog functions without drawing a frame: a test fills the dialog state or the
// selection, runs a command or host function, then reads back the selection, flags, parameters and
// status line. One fixture supplies two walls of different IFC classes, a door, a window and
// element 77, which is put only among the historical elements. It sets the language to Russian
// first, because the expected categories and messages are Russian literals. Each test gets an App
// of its own.
App app_with_elements() {
  set_current_language(Language::Russian);
  App app = App::create({}, std::nullopt, false, {});
  app.adopt_loaded_model(make_loaded_model("m", {{"Этаж 1", 0.0}}, 1));
  const std::pair<ElementId, const char*> elements[] = {
      {12, "IFCWALL"}, {15, "IFCWALLSTANDARDCASE"}, {20, "IFCDOOR"}, {30, "IFCWINDOW"}};
  for (const auto& [id, ifc] : elements) {
    Element element(id, {});
    element.ifc = ifc;
    app.model->elements.emplace(id, std::move(element));
  }
  app.model->historical_elements.emplace(77, Element(77, {}));
  return app;
}

TEST(SelectionDialogsTest, TheirCommandsOpenThemInsteadOfBeingGreyed) {
  for (CommandId id :
       {CommandId::SelectionFilter, CommandId::SelectById, CommandId::GlobalParameters})
    EXPECT_EQ(commands::command_unavailable_reason(Command::of(id)), std::nullopt);
  App app = app_with_elements();
  app.execute_command(Command::of(CommandId::SelectionFilter));
  EXPECT_FALSE(app.dialogs.project.flags.selection_filter) << "opened on an empty selection";
  EXPECT_EQ(app.status, "Сначала выберите элементы.");
  // One wall and one door, so exactly two categories must come up ticked; window 30 is in the
  // model but not selected, so its category stays out.
  app.selection = {12, 20};
  app.execute_command(Command::of(CommandId::SelectionFilter));
  EXPECT_TRUE(app.dialogs.project.flags.selection_filter);
  EXPECT_EQ(app.dialogs.project.kept_categories, (std::set<std::string>{"Двери", "Стены"}));
  // Stands for text left from an earlier use: opening the window must empty it.
  app.dialogs.project.element_codes = "12";
  app.execute_command(Command::of(CommandId::SelectById));
  EXPECT_TRUE(app.dialogs.project.flags.select_by_code);
  EXPECT_TRUE(app.dialogs.project.element_codes.empty());
  app.execute_command(Command::of(CommandId::GlobalParameters));
  EXPECT_TRUE(app.dialogs.project.flags.global_params);
}

// Two IFC classes of one category are kept or dropped together; an id the
// model lost is dropped even with every category ticked.
TEST(SelectionDialogsTest, TheFilterKeepsTheTickedCategoriesOfTheModelsElements) {
  App app = app_with_elements();
  // 12 and 15 differ in IFC class but share the walls category, hence its count of 2 below; 999 is
  // no element and adds to no category.
  app.selection = {12, 15, 20, 30, 999};
  EXPECT_EQ(selected_category_counts(app),
            (CategoryCounts{{"Двери", 1}, {"Окна", 1}, {"Стены", 2}}));
  toggle_selection_filter(app);
  apply_selection_filter(app);
  EXPECT_EQ(app.selection, (std::set<std::int64_t>{12, 15, 20, 30}));
  // This call narrows what the previous one left, {12, 15, 20, 30}: the door and the window go,
  // the two walls remain.
  app.dialogs.project.kept_categories = {"Стены"};
  apply_selection_filter(app);
  EXPECT_EQ(app.selection, (std::set<std::int64_t>{12, 15}));
  EXPECT_EQ(app.status, "После фильтра выбрано: 2");
  // Ticking nothing is a valid choice that empties the selection.
  app.dialogs.project.kept_categories.clear();
  apply_selection_filter(app);
  EXPECT_TRUE(app.selection.empty());
  EXPECT_EQ(app.status, "После фильтра выбрано: 0");
}

TEST(SelectionDialogsTest, CodesSelectTheElementsTheyNameAndSayWhatTheyMissed) {
  const struct {
    const char* behaviour;
    const char* codes;
    std::set<std::int64_t> selection;  // after; {5} is the selection before
    bool closes;
    const char* status;
  } cases[] = {
      {"found, repeated and invalid codes",
       "#12, 15;abc  12",
       {12, 15},
       true,
       "Выбрано элементов: 2. Отсутствуют в модели: 0. Некорректных кодов: 1."},
      {"all found", "20 30", {20, 30}, true, "Выбрано элементов: 2."},
      {"one missing beside a found one",
       "20 404",
       {20},
       true,
       "Выбрано элементов: 1. Отсутствуют в модели: 1. Некорректных кодов: 0."},
      // A plan shows no element of an earlier phase.
      {"a historical element beside a found one",
       "77 30",
       {30},
       true,
       "Выбрано элементов: 1. Скрыто исходным видом: 1."},
      {"nothing found",
       "404 x",
       {5},
       false,
       "Элементы не найдены. Отсутствуют в модели: 1. Некорректных кодов: 1."},
      {"only a historical element", "77", {5}, false, "Скрыто исходным видом: 1."},
      {"only separators", " , ; ", {5}, false, "Введите хотя бы один код элемента."},
  };
  // A fresh App per case keeps one case's selection and closed window from reaching the next. No
  // case names 5, so finding {5} afterwards shows the call left the selection alone. In the first
  // case 12 counts once though typed twice, once with a #, and abc is the one invalid code, so the
  // status gives 2 selected, 0 missing and 1 invalid.
  for (const auto& c : cases) {
    App app = app_with_elements();
    app.selection = {5};
    app.dialogs.project.flags.select_by_code = true;
    app.dialogs.project.element_codes = c.codes;
    select_by_codes(app);
    EXPECT_EQ(app.selection, c.selection) << c.behaviour;
    EXPECT_EQ(app.status, c.status) << c.behaviour;
    EXPECT_EQ(!app.dialogs.project.flags.select_by_code, c.closes) << c.behaviour;
  }
}

TEST(SelectionDialogsTest, GlobalParametersAreAddedTrimmedOrRefusedByName) {
  App app = app_with_elements();
  std::vector<GlobalParam>& params = app.project_dialogs.project_data.global_params;
  ProjectDialogsState& state = app.dialogs.project;
  const std::size_t before = params.size();
  // The case table reads params.front(), which needs at least one parameter to exist already.
  ASSERT_GE(before, 1u);
  const struct {
    const char* behaviour;
    std::string name;
    const char* status;  // empty: nothing said
    bool added;
  } cases[] = {
      {"a blank name does nothing and says nothing", "   ", "", false},
      {"an existing name in other case", params.front().name + " ",
       "Глобальный параметр: такое имя уже есть в проекте.", false},
      {"a control character", "Шаг\x01", "Глобальный параметр: имя содержит управляющие символы.",
       false},
      {"past 1,024 bytes", std::string(1025, 'h'), "Глобальный параметр: имя длиннее 1024 байт.",
       false},
      {"a new name", "  Шаг_колонн ", "Добавлен глобальный параметр «Шаг_колонн».", true},
  };
  for (const auto& c : cases) {
    const std::size_t count = params.size();
    // Cleared so that an empty expected status means this call said nothing, whatever the case
    // before it reported.
    app.status.clear();
    // Refilled on each pass because a successful add empties the name and value. The adding case
    // comes last, so the checks after the loop see its result.
    state.new_global_name = c.name;
    state.new_global_value = " 6000 ";
    state.new_global_unit = " мм ";
    add_global_param(app);
    EXPECT_EQ(app.status, c.status) << c.behaviour;
    EXPECT_EQ(params.size(), count + (c.added ? 1 : 0)) << c.behaviour;
  }
  const GlobalParam expected{"Шаг_колонн", "6000", "мм", ""};
  EXPECT_EQ(params.back(), expected);
  EXPECT_TRUE(state.new_global_name.empty() && state.new_global_value.empty());
  EXPECT_EQ(state.new_global_unit, " мм ") << "the unit stays for the next one";
  // Kept with the project data the save writes.
  app.store_project_data_in_model();
  EXPECT_EQ(app.model->pro_data.global_params.back(), expected);
  remove_global_param(app, params.size());  // past the list: nothing
  EXPECT_EQ(params.size(), before + 1);
  // Entry 0 was there before the add, so removing it brings the count back to before while the new
  // entry stays last.
  remove_global_param(app, 0);
  EXPECT_EQ(params.size(), before);
  EXPECT_EQ(params.back(), expected);
}

}  // namespace
}  // namespace dorvek
