// The project dialogs as the host applies them: the commands that open them,
// a working level created from the levels dialog, and the project
// information written as one undoable step.

#include <filesystem>
#include <fstream>

#include <gtest/gtest.h>
#include <unistd.h>

#include "quelmar/corpus/corpus.hpp"
#include "quelmar/project_info/project_info.hpp"
#include "src/app/application/app.hpp"
#include "src/app/application/app_opening_test_support.hpp"
#include "src/app/application/app_panels.hpp"
#include "src/app/application/open_model.hpp"
#include "src/app/application/project_dialogs_host.hpp"
#include "src/app/application/sheet_settings_host.hpp"
#include "src/app/commands/command_availability.hpp"
#include "src/files/safe_write.hpp"
#include "src/i18n/language.hpp"
#include "src/model/edits/model_history.hpp"
#include "src/model/load_job.hpp"
#include "src/model/model.hpp"
#include "src/model/project_data/project_data_section.hpp"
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

// Levels of one elevation, even of one name (a damaged file's), are all
// listed, by name; a working level may share an elevation but not a name,
// and a rename to another level's name, to blanks, to a name past 1,024
// bytes or with control characters changes nothing.
TEST(ProjectDialogsTest, LevelsOfOneElevationOrNameAreListedAndRenamesChecked) {
  App app = app_with_fake_model();
  Model& model = *app.model;
  model.source = quelmar::SharedBytes(std::vector<std::uint8_t>{'r', 'v', 't'});
  model.levels.push_back(Level{3, "Антресоль", 10.0});
  model.levels.push_back(Level{4, "Антресоль", 10.0});
  std::vector<std::string> labels;
  for (const LevelRow& row : level_rows(model)) labels.push_back(row.label);
  EXPECT_EQ(labels, (std::vector<std::string>{"Этаж 1", "Антресоль", "Антресоль", "Этаж 2"}));

  create_working_level(app, "Отметка", 10.0 * 304.8);
  EXPECT_EQ(app.status, "Создан рабочий уровень DOR.VEK «Отметка» (3048 мм).");
  EXPECT_EQ(model.levels.back().name, "Отметка");

  const std::int64_t first = model.levels.front().id;
  const std::uint64_t revision = model.revision;
  std::string repeated;
  for (int i = 0; i < 1000; ++i) repeated += "ж";
  const struct {
    const char* behaviour;
    std::string name;
    std::string status;
  } refused[] = {
      {"another level's name in other capitals", "ЭТАЖ 2",
       "Уровень с таким именем уже существует."},
      {"a working level's name", " отметка ", "Уровень с таким именем уже существует."},
      {"blanks", " \t ", "Имя не может быть пустым."},
      {"1,000 letters of two bytes", repeated, "Введите непустое имя уровня длиной до 1024 байт."},
      {"a line break", "Этаж\n1", "Введите непустое имя уровня длиной до 1024 байт."},
  };
  for (const auto& c : refused) {
    app.status.clear();
    EXPECT_FALSE(apply_rename(app, first, c.name)) << c.behaviour << ": the window stays open";
    EXPECT_EQ(app.status, c.status) << c.behaviour;
    EXPECT_EQ(model.levels.front().name, "Этаж 1") << c.behaviour;
  }
  EXPECT_EQ(model.revision, revision);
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

// Only a phase added here can go, and only while no element is created or
// demolished in it: the file's phases and the used ones stay, said why.
TEST(ProjectDialogsTest, APhaseInUseOrOfTheFileIsNotRemoved) {
  App app = app_with_fake_model();
  add_project_phase(app, "Очередь 2");
  add_project_phase(app, "Очередь 3");
  add_project_phase(app, "Очередь 4");
  Element used;
  used.id = 9001;
  used.ifc = "IFCFURNITURE";
  used.params.push_back({-1012100, ParamValue{ParamValue::Id{11}}});
  app.model->elements[used.id] = used;
  Element demolished = used;
  demolished.id = 9002;
  demolished.params = {{-1012101, ParamValue{ParamValue::Int{12}}}};
  app.model->elements[demolished.id] = demolished;
  app.project_dialogs.project_data.active_phase_id = 13;

  const struct {
    std::int64_t id;
    std::string status;
  } cases[] = {
      {2,
       "Стадия «Новое строительство» записана в файле проекта: удаление стадий из файла Revit "
       "ещё не встроено."},
      {11, "Стадия «Очередь 2» не удалена: её используют элементы (1)."},
      {12, "Стадия «Очередь 3» не удалена: её используют элементы (1)."},
      {13, "Стадия «Очередь 4» удалена."},
      {13, ""},  // gone already: nothing to do
  };
  for (const auto& c : cases) {
    app.status.clear();
    remove_project_phase(app, c.id);
    EXPECT_EQ(app.status, c.status) << c.id;
  }
  const std::vector<CustomPhase> kept{{11, "Очередь 2"}, {12, "Очередь 3"}};
  EXPECT_EQ(app.project_dialogs.project_data.custom_phases, kept);
  EXPECT_EQ(app.project_dialogs.project_data.active_phase_id, std::nullopt)
      << "the view shows every phase again";
  std::vector<bool> removable;
  for (const PhaseRow& row : phase_rows(app)) removable.push_back(row.removable);
  EXPECT_EQ(removable, (std::vector<bool>{false, false, true, true}));

  // Once the element is gone, its phase may go.
  app.model->elements.erase(used.id);
  remove_project_phase(app, 11);
  EXPECT_EQ(app.status, "Стадия «Очередь 2» удалена.");
}

// The row keeps a sheet's format and schedule in the project data only
// while they differ from what a sheet has without them, so a choice made
// and taken back leaves the data as opened.
TEST(ProjectDialogsTest, SheetChoicesAreKeptOnlyWhileTheyDifferFromTheDefault) {
  ProModelData data;
  EXPECT_EQ(stored_sheet_format(data, 0), SheetFormat::A4);
  EXPECT_EQ(stored_sheet_schedule(data, 0), std::nullopt);
  const ProModelData opened = data;
  store_sheet_choices(data, 0, SheetFormat::A4, std::nullopt);
  EXPECT_EQ(data, opened) << "a sheet nobody set up";
  store_sheet_choices(data, 2, SheetFormat::A1, std::string("Стены"));
  EXPECT_EQ(stored_sheet_format(data, 2), SheetFormat::A1);
  EXPECT_EQ(stored_sheet_schedule(data, 2), "Стены");
  EXPECT_EQ(stored_sheet_format(data, 0), SheetFormat::A4) << "another sheet";
  store_sheet_choices(data, 2, SheetFormat::A4, std::nullopt);
  EXPECT_EQ(data, opened);
  // A stored null reads as no schedule and stays as it was read.
  data.sheet_schedules[1] = std::nullopt;
  const ProModelData read = data;
  store_sheet_choices(data, 1, SheetFormat::A4, std::nullopt);
  EXPECT_EQ(data, read);
}

// Another document gets the dialogs as they start, over its own data: what
// was typed and chosen goes, the open dialogs stay open, the project
// parameters' form keeps its settings, and the windows that named an
// element of the last document by its id close.
TEST(ProjectDialogsTest, AnAdoptedModelStartsTheDialogsOverOnItsOwnData) {
  App app = app_with_fake_model();
  ProjectDialogsState& state = app.dialogs.project;
  state.flags.levels = state.flags.materials = true;
  state.new_level_name = "Этаж 9";
  state.new_level_elevation = "99";
  state.new_phase_name = "Очередь";
  state.find_text = "стена";
  state.replace_text = "перегородка";
  state.material_search = "бетон";
  state.new_material_name = "Кирпич";
  state.chosen_material = 77;
  state.shortcut_search = "WA";
  state.category_search = "Двери";
  state.new_global_name = "Высота";
  state.new_global_value = "3000";
  state.new_global_unit = "м";
  state.kept_categories = {"Стены"};
  state.element_codes = "12 13";
  state.assembly_type = 500;
  state.duplication = TypeDuplication{500, "Копия"};
  state.params_form.new_name = "Ар Отделка";
  state.params_form.new_group_id = -5000105;
  app.dialogs.rename_dialog = RenameDialog{app.model->levels.front().id, "Подвал"};
  app.properties.type_properties_target = 500;
  SheetDialog sheet;
  sheet.plan_level = app.model->levels.front().id;
  sheet.number = "А-102";
  sheet.title_block_type_id = 600;
  app.dialogs.sheet_dialog = std::move(sheet);
  add_project_phase(app, "Очередь 2");
  app.project_dialogs.project_data.sheet_formats[0] = SheetFormat::A1;

  app.adopt_loaded_model(make_loaded_model("другой", {{"Уровень 1", 0.0}}, 1));
  ProjectDialogsState fresh;
  fresh.flags.levels = fresh.flags.materials = true;
  EXPECT_EQ(state.params_form.new_name, "Ар Отделка");
  EXPECT_EQ(state.params_form.new_group_id, -5000105);
  EXPECT_EQ(state.flags, fresh.flags);
  EXPECT_EQ(state.new_level_name, fresh.new_level_name);
  EXPECT_EQ(state.new_level_elevation, fresh.new_level_elevation);
  for (const auto& [text, what] :
       {std::pair{&state.new_phase_name, "phase"}, std::pair{&state.find_text, "find"},
        std::pair{&state.replace_text, "replace"}, std::pair{&state.material_search, "search"},
        std::pair{&state.new_material_name, "material"},
        std::pair{&state.shortcut_search, "shortcut"},
        std::pair{&state.category_search, "category"},
        std::pair{&state.new_global_name, "global name"},
        std::pair{&state.new_global_value, "global value"},
        std::pair{&state.element_codes, "codes"}})
    EXPECT_TRUE(text->empty()) << what;
  EXPECT_EQ(state.new_global_unit, "мм");
  EXPECT_EQ(state.chosen_material, std::nullopt);
  EXPECT_TRUE(state.kept_categories.empty());
  EXPECT_EQ(state.assembly_type, std::nullopt);
  EXPECT_FALSE(state.duplication);
  EXPECT_FALSE(app.dialogs.rename_dialog);
  EXPECT_EQ(app.properties.type_properties_target, std::nullopt);
  EXPECT_FALSE(app.dialogs.sheet_dialog) << "it offered the last document's title block";
  EXPECT_TRUE(app.project_dialogs.project_data.custom_phases.empty());
  EXPECT_TRUE(app.project_dialogs.project_data.sheet_formats.empty());
  EXPECT_EQ(app.project_dialogs.project_data.project_info.name, app.model->name);
}

// Two documents of one name, such as copies in two folders or a file
// opened again after Revit changed it: the second fills the project
// information from its own record, and "Применить" with nothing typed
// leaves its number and client as they are.
TEST(ProjectDialogsTest, ADocumentOfTheLastOnesNameFillsTheInformationFromItsOwnRecord) {
  App app = app_with_fake_model();
  const auto document = [](std::optional<std::string> number, std::optional<std::string> client) {
    LoadedModelPtr loaded = make_loaded_model("Дом", {{"Уровень 1", 0.0}}, 1);
    loaded->model.project_info = quelmar::ProjectInfo{
        .element_id = 77, .name = "Дом", .number = std::move(number), .client = std::move(client)};
    return loaded;
  };
  app.adopt_loaded_model(document(std::nullopt, std::nullopt));
  app.dialogs.project.flags.project_info = true;
  sync_project_information(app);

  app.adopt_loaded_model(document("А-17", "Заказчик «Север»"));
  sync_project_information(app);
  const ProProjectInfo& info = app.project_dialogs.project_data.project_info;
  EXPECT_EQ(info.number, "А-17");
  EXPECT_EQ(info.client, "Заказчик «Север»");
  const std::size_t steps = app.model->history->undo.size();
  apply_project_information(app);
  EXPECT_EQ(app.model->history->undo.size(), steps) << "nothing was typed";
  EXPECT_EQ(project_identity(*app.model).number, "А-17");
  EXPECT_EQ(project_identity(*app.model).client, "Заказчик «Север»");
}

std::string file_bytes(const std::filesystem::path& path) {
  std::ifstream in(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), {}};
}

// Project data past the section's 16 MiB, saved with Ctrl+S into the file
// the project was opened from: the save says why it wrote nothing, and the
// file, byte for byte, and its folder are as they were.
TEST(ProjectDialogsTest, ProjectDataPastTheSectionBoundLeavesTheFileAsItWas) {
  const std::filesystem::path source = quelmar::corpus::corpus_file("2019_walls-tutorial.rvt");
  if (!std::filesystem::exists(source)) GTEST_SKIP() << "no corpus";
  const std::filesystem::path dir = std::filesystem::temp_directory_path() /
                                    ("dorvek_section_bound_" + std::to_string(::getpid()));
  std::filesystem::create_directories(dir);
  const std::filesystem::path file = dir / "walls.rvt";
  std::filesystem::copy_file(source, file, std::filesystem::copy_options::overwrite_existing);
  // The corpus is kept read-only; the copy is the user's own file.
  std::filesystem::permissions(
      file, std::filesystem::perms::owner_read | std::filesystem::perms::owner_write);
  const std::string before = file_bytes(file);
  {
    App app = app_opening(file);
    ASSERT_TRUE(app.model) << app.status;
    app.project_dialogs.project_data.project_info.address.assign(kMaxProjectDataSectionBytes, 'x');
    app.save_to_rvt(false);
    ASSERT_TRUE(app.document.window_save) << app.status;
    app.document.window_save.wait();
    app.poll_jobs();
    ASSERT_TRUE(app.dialogs.error_notice) << app.status;
    EXPECT_NE(app.dialogs.error_notice->detail.find("Слишком много данных проекта DORVEK."),
              std::string::npos)
        << app.dialogs.error_notice->detail;
  }
  EXPECT_TRUE(file_bytes(file) == before) << "the file was changed";
  EXPECT_FALSE(std::filesystem::exists(backup_path_for(file)));
  std::error_code ec;
  std::filesystem::remove_all(dir, ec);
}

}  // namespace
}  // namespace dorvek
