// The project dialogs as the host applies them: the commands that open them,
// a working level created from the levels dialog, and the project
// information written as one undoable step.

#include <gtest/gtest.h>

#include "quelmar/corpus/corpus.hpp"
#include "src/app/application/app.hpp"
#include "src/app/application/app_opening_test_support.hpp"
#include "src/app/application/project_dialogs_host.hpp"
#include "src/app/commands/command_availability.hpp"
#include "src/i18n/language.hpp"
#include "src/model/edits/model_history.hpp"
#include "src/model/model.hpp"
#include "src/model/save/save_native.hpp"

namespace dorvek {
namespace {

App app_with_fake_model() {
  set_current_language(Language::Russian);
  App app = App::create({}, std::nullopt, false, {});
  app.adopt_loaded_model(make_loaded_model("m", {{"Этаж 1", 0.0}, {"Этаж 2", 10.0}}, 1));
  return app;
}

App app_with_corpus_project(std::string_view file) {
  return app_opening(quelmar::corpus::corpus_file(std::string(file)));
}

TEST(ProjectDialogsTest, CommandsToggleTheirDialogOnlyWithAModel) {
  const struct {
    CommandId command;
    bool DialogFlags::*flag;
  } cases[] = {{CommandId::ProjectUnits, &DialogFlags::units},
               {CommandId::Levels, &DialogFlags::levels},
               {CommandId::ProjectInformation, &DialogFlags::project_info},
               {CommandId::Phases, &DialogFlags::phases}};
  for (const auto& c : cases) {
    SCOPED_TRACE(static_cast<int>(c.command));
    EXPECT_EQ(commands::command_unavailable_reason(Command::of(c.command)), std::nullopt);
    set_current_language(Language::Russian);
    App empty = App::create({}, std::nullopt, false, {});
    empty.execute_command(Command::of(c.command));
    EXPECT_FALSE(empty.dialogs.project.flags.*c.flag);
    EXPECT_EQ(empty.status, "Нет открытой модели.");

    App app = app_with_fake_model();
    app.execute_command(Command::of(c.command));
    EXPECT_TRUE(app.dialogs.project.flags.*c.flag);
    // Only its own dialog opens.
    DialogFlags only;
    only.*c.flag = true;
    EXPECT_EQ(app.dialogs.project.flags, only);
    app.execute_command(Command::of(c.command));
    EXPECT_FALSE(app.dialogs.project.flags.*c.flag);
  }
}

TEST(ProjectDialogsTest, LevelRowsAreByElevationAndMarkWorkingLevels) {
  App app = app_with_fake_model();
  Model& model = *app.model;
  model.levels.push_back(Level{-80'000'001, "Антресоль", 5.0});
  model.unit = LengthUnit::M;
  const std::vector<LevelRow> rows = level_rows(model);
  ASSERT_EQ(rows.size(), 3u);
  EXPECT_EQ(rows[0].label, "Этаж 1");
  EXPECT_EQ(rows[1].label, "Антресоль · DOR.VEK");
  EXPECT_EQ(rows[1].index, 2u);
  EXPECT_EQ(rows[1].elevation, "1.524 м");
  EXPECT_EQ(rows[2].label, "Этаж 2");
}

// A real project: working levels and the project information edit the
// model, each one undo step, and refusals say why instead of reporting
// success.
TEST(ProjectDialogsTest, WorkingLevelAndProjectInformationAreOneUndoStepEach) {
  App app = app_with_corpus_project("2019_walls-tutorial.rvt");
  ASSERT_TRUE(app.model);
  Model& model = *app.model;
  ASSERT_TRUE(model.project_info);
  const std::size_t levels = model.levels.size();
  const std::size_t steps = model.history->undo.size();
  app.dialogs.project.flags.levels = true;

  create_working_level(app, "  Антресоль ", 6600);
  ASSERT_EQ(model.levels.size(), levels + 1) << app.status;
  EXPECT_EQ(model.levels.back().name, "Антресоль");
  EXPECT_NEAR(model.levels.back().elevation * 304.8, 6600, 1e-9);
  EXPECT_EQ(model.history->undo.size(), steps + 1);
  EXPECT_EQ(app.status, "Создан рабочий уровень DOR.VEK «Антресоль» (6600 мм).");
  EXPECT_EQ(app.dialogs.project.new_level_name, "Этаж " + std::to_string(levels + 2));
  EXPECT_EQ(app.dialogs.project.new_level_elevation, "9900");
  EXPECT_FALSE(app.dialogs.project.flags.levels);
  EXPECT_EQ(app.active_view(), ViewRef::floor_plan(levels));

  // Refusals leave the model, the history and the add row as they were.
  app.dialogs.project.flags.levels = true;
  const std::string long_name(1100, 'x');
  for (const auto& [name, why] :
       {std::pair{"антресоль", "Уровень с таким именем уже существует."},
        std::pair{"   ", "Введите непустое имя уровня длиной до 1024 байт."},
        std::pair{long_name.c_str(), "Введите непустое имя уровня длиной до 1024 байт."}}) {
    create_working_level(app, name, 100);
    EXPECT_EQ(app.status, why);
    EXPECT_EQ(model.levels.size(), levels + 1);
    EXPECT_TRUE(app.dialogs.project.flags.levels);
  }
  EXPECT_EQ(app.dialogs.project.new_level_elevation, "9900");
  app.undo_or_redo(false);
  EXPECT_EQ(model.levels.size(), levels);

  // The project information: filled once from the model, then as typed.
  app.dialogs.project.flags.project_info = true;
  sync_project_information(app);
  ProProjectInfo& info = app.project_dialogs.project_data.project_info;
  const ProjectIdentity read = project_identity(model);
  if (read.name && !read.name->empty()) {
    EXPECT_EQ(info.name, *read.name);
  }
  info.number = "А-17";
  info.client = "Заказчик «Север»";
  info.address = "Якутск";
  const std::size_t before = model.history->undo.size();
  apply_project_information(app);
  EXPECT_EQ(app.status, "Сведения о проекте обновлены (запишутся в .rvt / снимок).");
  EXPECT_EQ(model.history->undo.size(), before + 1);
  EXPECT_EQ(project_identity(model).number, "А-17");
  EXPECT_EQ(project_identity(model).client, "Заказчик «Север»");
  EXPECT_EQ(model.pro_data.project_info.address, "Якутск");
  // The save keeps it: the three texts in the file's project information,
  // all eight, the units and the added phases in the project data.
  app.project_dialogs.project_data.units.area_unit = "мм²";
  add_project_phase(app, "Очередь 2");
  app.store_project_data_in_model();
  model.unit = LengthUnit::M;
  {
    auto saved = save_native(model);
    ASSERT_TRUE(saved) << saved.error();
    EXPECT_TRUE(saved->unwritable.empty());
    auto reread = Model::from_rvt_source(saved->bytes, "reread.rvt", false);
    ASSERT_TRUE(reread) << reread.error();
    const Model& again = reread->first;
    EXPECT_EQ(project_identity(again).number, "А-17");
    EXPECT_EQ(project_identity(again).client, "Заказчик «Север»");
    EXPECT_EQ(again.pro_data.project_info, model.pro_data.project_info);
    EXPECT_EQ(again.pro_data.units.area_unit, "мм²");
    EXPECT_EQ(again.pro_data.custom_phases, model.pro_data.custom_phases);
    EXPECT_EQ(again.unit, LengthUnit::M);
  }
  // Typing after the refill is not overwritten by it.
  info.org = "Бюро";
  sync_project_information(app);
  EXPECT_EQ(info.number, "А-17");

  // Nothing changed: no step.
  apply_project_information(app);
  EXPECT_EQ(model.history->undo.size(), before + 1);

  // A blank name is refused by name; the other change still goes in.
  const std::optional<std::string> name = project_identity(model).name;
  info.name = "  ";
  info.number = "Б-2";
  apply_project_information(app);
  EXPECT_EQ(
      app.status,
      "Сведения о проекте обновлены не полностью: Наименование проекта не может быть пустым.");
  EXPECT_EQ(project_identity(model).name, name);
  EXPECT_EQ(project_identity(model).number, "Б-2");
  EXPECT_EQ(model.history->undo.size(), before + 2);

  // One Ctrl+Z takes back one "Применить" whole.
  app.undo_or_redo(false);
  app.undo_or_redo(false);
  EXPECT_EQ(project_identity(model), read);
}

}  // namespace
}  // namespace dorvek

namespace dorvek {
namespace {

// Phases added in the dialog go into the project data (saved with it) under
// ids after the model's, once each by name; what a user cannot see as a
// name is refused.
TEST(ProjectDialogsTest, AddedPhasesTakeTheNextIdOnceEachByName) {
  App app = app_with_fake_model();
  const std::size_t shown = phase_rows(app).size();
  add_project_phase(app, "  Очередь 2 ");
  EXPECT_EQ(app.status, "Добавлена новая стадия проекта: «Очередь 2».");
  add_project_phase(app, "Очередь 3");
  const std::vector<CustomPhase> expected{{11, "Очередь 2"}, {12, "Очередь 3"}};
  EXPECT_EQ(app.project_dialogs.project_data.custom_phases, expected);
  EXPECT_EQ(phase_rows(app).size(), shown + 2);
  EXPECT_EQ(phase_rows(app).back().name, "Очередь 3");

  const std::string long_name(1025, 'x');
  const struct {
    std::string name;
    std::string status;
  } refused[] = {
      {"очередь 2", "Стадия «Очередь 2» уже есть в проекте."},
      {"Существующие", "Стадия «Существующие» уже есть в проекте."},
      {"Очередь\x01", "Введите имя стадии длиной до 1024 байт без управляющих символов."},
      {long_name, "Введите имя стадии длиной до 1024 байт без управляющих символов."},
      {"   ", ""},  // a blank name is no request at all
  };
  for (const auto& c : refused) {
    app.status.clear();
    add_project_phase(app, c.name);
    EXPECT_EQ(app.status, c.status);
  }
  EXPECT_EQ(app.project_dialogs.project_data.custom_phases, expected);
  // The save takes them from the working copies.
  app.store_project_data_in_model();
  EXPECT_EQ(app.model->pro_data.custom_phases, expected);
}

}  // namespace
}  // namespace dorvek
