// The project parameters dialog as the host applies it: the standard set
// loaded once, a new parameter made from the form or refused by its name,
// the way to the project information, and the parameters a real project
// gained kept by the save.

#include <gtest/gtest.h>

#include "quelmar/corpus/corpus.hpp"
#include "src/app/application/app.hpp"
#include "src/app/application/app_opening_test_support.hpp"
#include "src/app/application/project_params_host.hpp"
#include "src/app/commands/command_availability.hpp"
#include "src/i18n/language.hpp"
#include "src/model/model.hpp"
#include "src/model/model_params.hpp"
#include "src/model/project_param_standard.hpp"
#include "src/model/save/save_native.hpp"

namespace dorvek {
namespace {

App app_with_model() {
  set_current_language(Language::Russian);
  App app = App::create({}, std::nullopt, false, {});
  app.adopt_loaded_model(make_loaded_model("m", {{"Этаж 1", 0.0}}, 1));
  return app;
}

std::string repeated(std::string_view text, int times) {
  std::string out;
  for (int i = 0; i < times; ++i) out += text;
  return out;
}

const quelmar::ParamDefMeta* definition_named(const Model& model, std::string_view caption) {
  for (const auto& [id, def] : model.project_params.defs)
    if (def.caption == caption) return &def;
  return nullptr;
}

TEST(ProjectParamsDialogTest, ItsCommandOpensItWithAModel) {
  EXPECT_EQ(commands::command_unavailable_reason(Command::of(CommandId::ProjectParameters)),
            std::nullopt);
  set_current_language(Language::Russian);
  App empty = App::create({}, std::nullopt, false, {});
  empty.execute_command(Command::of(CommandId::ProjectParameters));
  EXPECT_FALSE(empty.dialogs.project.flags.project_params);
  EXPECT_EQ(empty.status, "Нет открытой модели.");

  App app = app_with_model();
  app.execute_command(Command::of(CommandId::ProjectParameters));
  EXPECT_TRUE(app.dialogs.project.flags.project_params);
  app.execute_command(Command::of(CommandId::ProjectParameters));
  EXPECT_FALSE(app.dialogs.project.flags.project_params);
  // The form outlives the document: the next project takes the same settings.
  app.dialogs.project.params_form.new_group_id = -5000123;
  app.adopt_loaded_model(make_loaded_model("n", {{"Этаж 1", 0.0}}, 1));
  EXPECT_EQ(app.dialogs.project.params_form.new_group_id, -5000123);
}

TEST(ProjectParamsDialogTest, TheStandardSetLoadsOnceBoundAsItsTableSays) {
  App app = app_with_model();
  // One of the set made by hand first, in other capitals: the load skips it.
  const std::int64_t walls[] = {kWallsCategory};
  add_project_parameter(*app.model, "ADSK_ЭТАЖ", -5000175, kTextSpec, walls, true, "");
  load_standard_params(app);
  EXPECT_EQ(app.status,
            "Загружен стандарт ADSK (RU): добавлено 22 параметров — теперь видны в палитре "
            "«Свойства».");
  const ProjectParamStore& store = app.model->project_params;
  EXPECT_EQ(store.defs.size(), 23u);
  // 20 rows to all 22 main categories (one of the 21 was there), two to the
  // walls alone, and the one made by hand.
  EXPECT_EQ(store.bindings.size(), 20u * 22 + 2 + 1);
  const quelmar::ParamDefMeta* bool_row = definition_named(*app.model, "Элемент АИ");
  ASSERT_NE(bool_row, nullptr);
  EXPECT_EQ(bool_row->spec_type_id, "autodesk.spec:spec.bool-1.0.0");
  EXPECT_EQ(bool_row->group_id, -1);
  for (const auto& [id, def] : store.defs) {
    if (def.caption != "Позиция, стены") continue;
    std::vector<std::int64_t> bound;
    for (const quelmar::ParamBindingMeta& binding : store.bindings)
      if (binding.param_id == id) {
        bound.push_back(binding.category_id);
        EXPECT_TRUE(binding.is_instance);
      }
    EXPECT_EQ(bound, std::vector<std::int64_t>{kWallsCategory});
  }
  // The palette offers the set on walls.
  EXPECT_EQ(instance_param_ids(*app.model, kWallsCategory).size(), 23u);

  load_standard_params(app);
  EXPECT_EQ(app.status, "Все стандартные параметры ADSK (RU) уже присутствуют в проекте.");
  EXPECT_EQ(store.defs.size(), 23u);
}

TEST(ProjectParamsDialogTest, TheFormMakesAParameterOrRefusesItsName) {
  App app = app_with_model();
  ProjectParamsForm& form = app.dialogs.project.params_form;
  form.new_name = "  Ар Отделка \t";
  form.new_hint = " Отделка стен ";
  form.new_group_id = -5000105;
  form.new_spec_index = 2;
  form.new_is_instance = false;
  form.new_categories = {-2000023, -2000011, -2001340};
  create_project_param(app);
  EXPECT_EQ(app.status, "Параметр проекта «Ар Отделка» создан и привязан к выбранным категориям.");
  const quelmar::ParamDefMeta* made = definition_named(*app.model, "Ар Отделка");
  ASSERT_NE(made, nullptr);
  EXPECT_EQ(made->description, "Отделка стен");
  EXPECT_EQ(made->group_id, -5000105);
  EXPECT_EQ(made->spec_type_id, "autodesk.spec.aec:length-2.0.0");
  EXPECT_TRUE(made->type_id.starts_with("revit.local.shared:")) << made->type_id;
  std::vector<std::int64_t> bound;
  for (const quelmar::ParamBindingMeta& binding : app.model->project_params.bindings) {
    bound.push_back(binding.category_id);
    EXPECT_FALSE(binding.is_instance);
  }
  EXPECT_EQ(bound, (std::vector<std::int64_t>{-2001340, -2000023, -2000011})) << "ascending ids";
  // Name and hint are emptied; the rest stays for the next parameter.
  EXPECT_TRUE(form.new_name.empty());
  EXPECT_TRUE(form.new_hint.empty());
  EXPECT_EQ(form.new_group_id, -5000105);
  EXPECT_EQ(form.new_spec_index, 2u);
  EXPECT_EQ(form.new_categories.size(), 3u);

  struct Case {
    const char* behaviour;
    std::string name;
    std::string status;
  };
  const Case cases[] = {
      {"a caption the project has, in other capitals", "ар отделка",
       "Параметр проекта: такое имя уже есть в проекте."},
      {"a control character", "Ар\tОтделка 2",
       "Параметр проекта: имя содержит управляющие символы."},
      {"1,000 letters of two bytes each", repeated("ж", 1000),
       "Параметр проекта: имя длиннее 1024 байт."},
  };
  for (const Case& c : cases) {
    app.status.clear();
    form.new_name = c.name;
    create_project_param(app);
    EXPECT_EQ(app.status, c.status) << c.behaviour;
    EXPECT_EQ(app.model->project_params.defs.size(), 1u) << c.behaviour;
    EXPECT_EQ(form.new_name, c.name) << c.behaviour << ": the typed name is kept to be mended";
  }
  // A blank name cannot be pressed: nothing happens.
  form.new_name = "   ";
  app.status.clear();
  create_project_param(app);
  EXPECT_TRUE(app.status.empty());
  // A thousand plain letters are a name like any other.
  form.new_name = std::string(1000, 'a');
  create_project_param(app);
  EXPECT_EQ(app.model->project_params.defs.size(), 2u);
}

TEST(ProjectParamsDialogTest, ProjectInformationNeedsTheDocumentsRecord) {
  App app = app_with_model();
  app.dialogs.project.flags.project_params = true;
  ASSERT_FALSE(app.model->project_info);
  open_project_info_from_params(app);
  EXPECT_FALSE(app.dialogs.project.flags.project_params);
  EXPECT_FALSE(app.dialogs.project.flags.project_info);
  EXPECT_EQ(app.status, "В документе не найден элемент сведений о проекте Revit.");
}

// A real project: the standard set and a parameter of the form are written
// by the save into the project data and listed again from the saved file;
// the project information opens from the dialog.
TEST(ProjectParamsDialogTest, NewParametersComeBackFromTheSavedFile) {
  App app = app_opening(quelmar::corpus::corpus_file("2019_walls-tutorial.rvt"));
  ASSERT_TRUE(app.model);
  const std::size_t before = parameter_definitions(*app.model).size();
  load_standard_params(app);
  ProjectParamsForm& form = app.dialogs.project.params_form;
  form.new_name = "Ар Отделка";
  form.new_categories = {kWallsCategory};
  create_project_param(app);
  app.store_project_data_in_model();
  ASSERT_FALSE(has_nothing_to_write(*app.model));
  const ProjectParamStore store = app.model->project_params;
  ASSERT_EQ(parameter_definitions(*app.model).size(), before + 24);

  app.dialogs.project.flags.project_params = true;
  ASSERT_TRUE(app.model->project_info);
  open_project_info_from_params(app);
  EXPECT_TRUE(app.dialogs.project.flags.project_info);
  EXPECT_FALSE(app.dialogs.project.flags.project_params);

  App again = reopened_after_save(*app.model);
  ASSERT_TRUE(again.model);
  EXPECT_EQ(again.model->project_params, store);
  EXPECT_EQ(parameter_definitions(*again.model).size(), before + 24);
  load_standard_params(again);
  EXPECT_EQ(again.status, "Все стандартные параметры ADSK (RU) уже присутствуют в проекте.");
  again.store_project_data_in_model();
  EXPECT_TRUE(has_nothing_to_write(*again.model));
}

}  // namespace
}  // namespace dorvek
