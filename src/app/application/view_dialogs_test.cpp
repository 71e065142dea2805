// The view dialogs as the host applies them: the visibility dialog's
// working copy per view and its rules, the view templates, the object
// styles' selection and the work plane; and the categories a view hides,
// kept by the save and shown again when the project is reopened.

#include <gtest/gtest.h>

#include "quelmar/corpus/corpus.hpp"
#include "src/app/application/app.hpp"
#include "src/app/application/app_opening_test_support.hpp"
#include "src/app/application/view_dialogs_host.hpp"
#include "src/app/commands/command_availability.hpp"
#include "src/app/views/views_state.hpp"
#include "src/i18n/language.hpp"
#include "src/i18n/tr.hpp"
#include "src/model/model.hpp"
#include "src/model/save/save_native.hpp"

namespace dorvek {
namespace {

// An app with two levels and four elements: walls 101 and 102, door 103 and window 104. The tests
// below rely on these ids and on the counts of two, one and one.
App app_with_elements() {
  // The expected labels and status lines are Russian text, so the language is fixed before
  // anything is translated.
  set_current_language(Language::Russian);
  App app = App::create({}, std::nullopt, false, {});
  app.adopt_loaded_model(make_loaded_model("m", {{"Этаж 1", 0.0}, {"Этаж 2", 10.0}}, 1));
  const std::pair<ElementId, const char*> elements[] = {
      {101, "IFCWALL"}, {102, "IFCWALL"}, {103, "IFCDOOR"}, {104, "IFCWINDOW"}};
  for (const auto& [id, ifc] : elements) {
    Element element(id, {});
    // The elements get no type or name; the IFC class alone puts them under "Стены", "Двери" or
    // "Окна".
    element.ifc = ifc;
    app.model->elements.emplace(id, std::move(element));
  }
  return app;
}

// Searches without indexing, so that looking does not create an entry. Null then means the view
// was never given settings, which differs from an entry with an empty set.
const ViewDisplay* display_of(const App& app, const ViewRef& view) {
  const auto it = app.views->per_view_display.find(view);
  return it == app.views->per_view_display.end() ? nullptr : &it->second;
}

// Checks the commands in three states: without a model, where they report that and open nothing;
// with one, where a second press closes the dialog; and on a schedule tab.
TEST(ViewDialogsTest, TheirCommandsOpenThemInsteadOfBeingGreyed) {
  for (CommandId id : {CommandId::VisibilityGraphics, CommandId::ViewTemplates,
                       CommandId::ObjectStyles, CommandId::WorkPlane})
    EXPECT_EQ(commands::command_unavailable_reason(Command::of(id)), std::nullopt);
  set_current_language(Language::Russian);
  App empty = App::create({}, std::nullopt, false, {});
  // Each lists what the open model holds.
  for (CommandId id : {CommandId::VisibilityGraphics, CommandId::ViewTemplates,
                       CommandId::ObjectStyles, CommandId::WorkPlane}) {
    empty.execute_command(Command::of(id));
    EXPECT_EQ(empty.status, "Нет открытой модели.");
  }
  // Comparing the whole struct shows that none of the four commands left a flag set.
  EXPECT_EQ(empty.dialogs.project.flags, DialogFlags{});

  App app = app_with_elements();
  app.execute_command(Command::of(CommandId::VisibilityGraphics));
  ASSERT_TRUE(app.project_dialogs.visibility);
  EXPECT_EQ(app.project_dialogs.visibility->view, ViewRef::default_3d());
  // The same command again must clear both the flag and the draft, since a draft left over would
  // keep old edits.
  app.execute_command(Command::of(CommandId::VisibilityGraphics));
  EXPECT_FALSE(app.dialogs.project.flags.visibility);
  EXPECT_FALSE(app.project_dialogs.visibility);
  // A schedule tab hides no categories of its own: the dialog stays shut.
  app.views->view_tabs.push_back({ViewRef::Kind::CategorySchedule, 0, "Двери"});
  // The tab is added by hand, so the index has to be moved to it for the command to see a schedule
  // as the active view.
  app.views->active_tab = app.views->view_tabs.size() - 1;
  app.execute_command(Command::of(CommandId::VisibilityGraphics));
  EXPECT_FALSE(app.dialogs.project.flags.visibility);
}

// The working copy reaches the view at "Применить" or "ОК" only, and each
// view keeps its own set; the active view then hides those elements.
TEST(ViewDialogsTest, HiddenCategoriesWaitForApplyAndStayPerView) {
  // Uses two views in turn: walls are hidden in {3D}, doors and windows on a floor plan, and
  // neither set may show up in the other view.
  App app = app_with_elements();
  EXPECT_EQ(category_counts(*app.model, ViewRef::default_3d()),
            (CategoryCounts{{"Двери", 1}, {"Окна", 1}, {"Стены", 2}}));
  toggle_visibility_dialog(app);
  // Writing to the draft stands in for ticking a category in the drawn dialog.
  app.project_dialogs.visibility->hidden_categories = {"Стены"};
  EXPECT_EQ(display_of(app, ViewRef::default_3d()), nullptr) << "changed before Применить";
  apply_visibility_draft(app);
  // Applying marks the hidden set as outdated; this call works it out again, and the two walls are
  // expected in it.
  app.refresh_hidden_elements();
  EXPECT_EQ(app.views->hidden_elements, (std::unordered_set<std::int64_t>{101, 102}));
  // "Отмена" after "Применить" keeps what was applied.
  toggle_visibility_dialog(app);
  // The dialog was still open after applying, so the toggle above closed it and dropped the draft;
  // the view's own entry must survive that.
  EXPECT_EQ(display_of(app, ViewRef::default_3d())->hidden_categories,
            std::set<std::string>{"Стены"});

  app.open_view(ViewRef::floor_plan(0));
  toggle_visibility_dialog(app);
  ASSERT_TRUE(app.project_dialogs.visibility);
  // The new draft belongs to the floor plan, which has no entry yet, so the walls hidden in {3D}
  // must not appear in it.
  EXPECT_TRUE(app.project_dialogs.visibility->hidden_categories.empty());
  app.project_dialogs.visibility->hidden_categories = {"Двери", "Окна"};
  apply_visibility_draft(app);
  EXPECT_EQ(display_of(app, ViewRef::floor_plan(0))->hidden_categories,
            (std::set<std::string>{"Двери", "Окна"}));
  EXPECT_EQ(display_of(app, ViewRef::default_3d())->hidden_categories,
            std::set<std::string>{"Стены"});
}

// Runs each kind of name through add_filter_rule. A refusal must leave both the list and the typed
// row alone; a success adds one rule and empties the row.
TEST(ViewDialogsTest, FilterRulesAreAddedOrRefusedByName) {
  App app = app_with_elements();
  ViewFilterDialogState& settings = app.project_dialogs.view_settings;
  // A new app already has rules, and the duplicate-name case borrows the first one's name, so
  // later checks count from this number.
  const std::size_t before = settings.filters.size();
  const struct {
    const char* behaviour;
    std::string name;
    const char* status;  // the refusal, or none when the rule is added
  } cases[] = {
      // A line break at an end is trimmed as a blank is; inside it stays.
      {"a control character inside", "Двери\nбез марки",
       "Фильтр вида: имя содержит управляющие символы."},
      {"past 1,024 bytes", std::string(1025, 'x'), "Фильтр вида: имя длиннее 1024 байт."},
      {"another rule's name", settings.filters.front().name,
       "Фильтр вида: такое имя уже есть в проекте."},
      {"a blank name takes the numbered default", "   ", nullptr},
      {"a new name", "Двери без марки", nullptr},
  };
  for (const auto& c : cases) {
    const std::size_t count = settings.filters.size();
    // Both fields are filled again for each case, because a successful add empties them.
    settings.new_name = c.name;
    settings.new_value = "Д";
    add_filter_rule(app);
    if (c.status) {
      EXPECT_EQ(app.status, c.status) << c.behaviour;
      EXPECT_EQ(settings.filters.size(), count) << c.behaviour;
      EXPECT_EQ(settings.new_value, "Д") << "a refusal keeps the row: " << c.behaviour;
    } else {
      ASSERT_EQ(settings.filters.size(), count + 1) << c.behaviour;
      EXPECT_TRUE(settings.new_name.empty() && settings.new_value.empty()) << c.behaviour;
    }
  }
  // The blank name was the first to be accepted, so its rule sits at index `before`; with N rules
  // present earlier, its default number is N + 1.
  EXPECT_EQ(settings.filters[before].name, tr_format("Фильтр {0}", before + 1));
  EXPECT_EQ(settings.filters.back().name, "Двери без марки");
  delete_filter_rule(app, settings.filters.size());  // past the list: nothing
  // Two of the five cases add a rule, and the delete past the end removed none.
  EXPECT_EQ(settings.filters.size(), before + 2);
  delete_filter_rule(app, 0);
  EXPECT_EQ(settings.filters.size(), before + 1);
  // Removing the first rule keeps the order of the rest, so the newest is still last.
  EXPECT_EQ(settings.filters.back().name, "Двери без марки");
}

// Applies a built-in template, saves the view's settings under a new name, then applies the saved
// one to another view. The four hidden categories are followed through all three steps.
TEST(ViewDialogsTest, TemplatesApplyToTheActiveViewAndSaveUnderNewNames) {
  App app = app_with_elements();
  const std::vector<ViewTemplate> builtin = builtin_view_templates();
  apply_view_template(app, builtin[2]);  // ОВ/ВК: thin lines, four categories
  EXPECT_EQ(app.status, "К виду применён шаблон «ОВ/ВК — Инженерные сети».");
  EXPECT_TRUE(app.views->thin_lines);
  // The default view had no settings before, so the four categories can only come from the
  // template.
  EXPECT_EQ(display_of(app, ViewRef::default_3d())->hidden_categories.size(), 4u);

  ViewFilterDialogState& settings = app.project_dialogs.view_settings;
  // The order matters: the last case is refused only because the one before it saved "Мой план".
  // It also shows that names are compared without regard to case. A blank name is refused here,
  // unlike that of a filter rule.
  const struct {
    const char* behaviour;
    std::string name;
    const char* status;
  } cases[] = {
      {"a built-in template's name", "координация 3D (BIM)",
       "Шаблон вида: такое имя уже есть в проекте."},
      {"control characters", "АР\tплан", "Шаблон вида: имя содержит управляющие символы."},
      {"blank", "  ", "Шаблон вида: введите непустое имя."},
      {"a new name", " Мой план ", "Сохранён пользовательский шаблон вида «Мой план»."},
      {"the name just saved", "МОЙ ПЛАН", "Шаблон вида: такое имя уже есть в проекте."},
  };
  for (const auto& c : cases) {
    settings.template_name = c.name;
    save_view_template(app);
    EXPECT_EQ(app.status, c.status) << c.behaviour;
  }
  // Four of the five names are refused, so a single template may be in the list.
  ASSERT_EQ(settings.templates.size(), 1u);
  const ViewTemplate& saved = settings.templates.front();
  EXPECT_EQ(saved.name, "Мой план");
  // The 4 is the number of categories the built-in template hid in the active view, which is where
  // saving reads them from.
  EXPECT_EQ(saved.description, "Пользовательский шаблон (скрыто категорий: 4)");
  EXPECT_TRUE(saved.thin_lines);
  // A template applied where the view had no entry creates it.
  app.open_view(ViewRef::floor_plan(1));
  // `saved` refers into the template list; applying does not alter that list, so the reference
  // stays good.
  apply_view_template(app, saved);
  EXPECT_EQ(display_of(app, ViewRef::floor_plan(1))->hidden_categories.size(), 4u);
}

TEST(ViewDialogsTest, ObjectStylesSelectACategoryAndTheWorkPlaneOpensItsLevel) {
  App app = app_with_elements();
  select_category_elements(app, "Стены");
  // Both walls and nothing else; the door and the window have other labels.
  EXPECT_EQ(app.selection, (std::set<std::int64_t>{101, 102}));
  EXPECT_EQ(app.status, "Стили объектов: выбрана категория «Стены» (2 эл.).");

  app.dialogs.project.flags.work_plane = true;
  // Turned off first, so that the later check proves choose_work_plane_level switched the grid on.
  app.model->show_workplane = false;
  choose_work_plane_level(app, 5);  // no such level: nothing
  // The model has two levels, so index 5 is refused and the window has to stay open.
  EXPECT_TRUE(app.dialogs.project.flags.work_plane);
  choose_work_plane_level(app, 1);
  EXPECT_TRUE(app.model->show_workplane);
  EXPECT_EQ(app.active_view(), ViewRef::floor_plan(1));
  EXPECT_FALSE(app.dialogs.project.flags.work_plane);
  EXPECT_EQ(app.status, "Рабочая плоскость задана по выбранному уровню.");
}

// A real project: the categories two views hide, a new rule and a template
// are written by the save and shown again when the saved file is opened.
TEST(ViewDialogsTest, WhatViewsHideComesBackFromTheSavedFile) {
  App app = app_opening(quelmar::corpus::corpus_file("2019_walls-tutorial.rvt"));
  ASSERT_TRUE(app.model);
  toggle_visibility_dialog(app);
  ASSERT_TRUE(app.project_dialogs.visibility);
  // Copied now, because the second toggle drops the draft and the view would be lost with it.
  const ViewRef view = app.project_dialogs.visibility->view;
  app.project_dialogs.visibility->hidden_categories = {"Стены"};
  apply_visibility_draft(app);
  toggle_visibility_dialog(app);
  // Written straight to the table, which gives a second view its own set without opening a tab for
  // it.
  app.views->per_view_display[ViewRef::floor_plan(0)].hidden_categories = {"Двери", "Окна"};
  app.project_dialogs.view_settings.new_name = "Двери без марки";
  add_filter_rule(app);
  app.project_dialogs.view_settings.template_name = "Мой план";
  save_view_template(app);
  // Copies the dialogs' settings into the model. The save is made from the model, so without this
  // step the reopened project would lack them.
  app.store_project_data_in_model();
  ASSERT_FALSE(has_nothing_to_write(*app.model));

  App again = reopened_after_save(*app.model);
  ASSERT_TRUE(again.model);
  // Tested for null first, since the next line reads through the pointer.
  ASSERT_NE(display_of(again, view), nullptr);
  EXPECT_EQ(display_of(again, view)->hidden_categories, std::set<std::string>{"Стены"});
  EXPECT_EQ(display_of(again, ViewRef::floor_plan(0))->hidden_categories,
            (std::set<std::string>{"Двери", "Окна"}));
  // New rules are appended, so after reopening the added one is expected at the end, behind those
  // the app started with.
  EXPECT_EQ(again.project_dialogs.view_settings.filters.back().name, "Двери без марки");
  ASSERT_EQ(again.project_dialogs.view_settings.templates.size(), 1u);
  EXPECT_EQ(again.project_dialogs.view_settings.templates.front().name, "Мой план");
  // Storing what was just read must leave nothing to write; a difference here would make an
  // untouched project look changed.
  again.store_project_data_in_model();
  EXPECT_TRUE(has_nothing_to_write(*again.model));
}

}  // namespace
}  // namespace dorvek
