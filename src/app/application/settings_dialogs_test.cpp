// The find-and-replace and materials dialogs as the host applies them: the
// commands that open them, the search and the replacement with their
// refusals and their one undo step, and the materials list, a recolouring
// and a new material kept by the save.

#include <algorithm>
#include <chrono>
#include <span>
#include <thread>

#include <gtest/gtest.h>
#include <imgui.h>

#include "quelmar/corpus/corpus.hpp"
#include "quelmar/grep_mesh/geometry_mesh.hpp"
#include "quelmar/grep_mesh/model_geometry.hpp"
#include "src/app/application/app.hpp"
#include "src/app/application/settings_dialogs_host.hpp"
#include "src/app/application/view_dialogs_host.hpp"
#include "src/app/commands/command_availability.hpp"
#include "src/app/dialogs/shortcut_reference.hpp"
#include "src/i18n/language.hpp"
#include "src/model/edits/model_history.hpp"
#include "src/model/model.hpp"
#include "src/model/save/save_native.hpp"

namespace dorvek {
namespace {

App app_with_fake_model() {
  set_current_language(Language::Russian);
  App app = App::create({}, std::nullopt, false, {});
  app.adopt_loaded_model(make_loaded_model("m", {{"Этаж 1", 0.0}}, 1));
  return app;
}

App app_with_corpus_project(std::string_view file) {
  set_current_language(Language::Russian);
  App app = App::create({}, std::nullopt, false, {});
  app.start_model_load(quelmar::corpus::corpus_file(std::string(file)));
  const auto until = std::chrono::steady_clock::now() + std::chrono::minutes(2);
  while (app.document.model_load.active() && std::chrono::steady_clock::now() < until) {
    app.poll_jobs();
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
  return app;
}

// Find and replace and the snaps open without a model (the search buttons
// then do nothing); the materials manager needs one.
TEST(SettingsDialogsTest, TheirCommandsOpenThemInsteadOfBeingGreyed) {
  for (CommandId id : {CommandId::FindReplace, CommandId::Materials, CommandId::SnapSettings})
    EXPECT_EQ(commands::command_unavailable_reason(Command::of(id)), std::nullopt);
  set_current_language(Language::Russian);
  App empty = App::create({}, std::nullopt, false, {});
  empty.execute_command(Command::of(CommandId::SnapSettings));
  EXPECT_TRUE(empty.dialogs.project.flags.snaps);
  empty.execute_command(Command::of(CommandId::SnapSettings));
  EXPECT_FALSE(empty.dialogs.project.flags.snaps);
  empty.execute_command(Command::of(CommandId::FindReplace));
  EXPECT_TRUE(empty.dialogs.project.flags.find_replace);
  empty.dialogs.project.find_text = "стена";
  find_elements(empty);
  replace_in_notes(empty);
  EXPECT_TRUE(empty.status.empty());
  empty.execute_command(Command::of(CommandId::Materials));
  EXPECT_FALSE(empty.dialogs.project.flags.materials);
  EXPECT_EQ(empty.status, "Нет открытой модели.");

  App app = app_with_fake_model();
  app.execute_command(Command::of(CommandId::Materials));
  DialogFlags only;
  only.materials = true;
  EXPECT_EQ(app.dialogs.project.flags, only);
  app.execute_command(Command::of(CommandId::Materials));
  EXPECT_EQ(app.dialogs.project.flags, DialogFlags{});
}

// A code of the reference runs its command as typing it would, and closes
// the reference; a row whose keys are no code does nothing.
TEST(SettingsDialogsTest, AShortcutRowRunsItsCommand) {
  App app = app_with_fake_model();
  EXPECT_EQ(commands::command_unavailable_reason(Command::of(CommandId::KeyboardShortcuts)),
            std::nullopt);
  app.execute_command(Command::of(CommandId::KeyboardShortcuts));
  ASSERT_TRUE(app.dialogs.project.flags.shortcuts);
  const std::span<const ShortcutRow> rows = shortcut_rows();
  const auto row_of = [&rows](std::string_view code) {
    return static_cast<std::size_t>(std::ranges::find(rows, code, &ShortcutRow::code) -
                                    rows.begin());
  };
  run_shortcut_row(app, row_of("Space"));
  EXPECT_TRUE(app.dialogs.project.flags.shortcuts);
  run_shortcut_row(app, row_of("UN"));
  DialogFlags only;
  only.units = true;
  EXPECT_EQ(app.dialogs.project.flags, only);
}

TEST(SettingsDialogsTest, ReplaceIsOneUndoStepAndBlankSearchesDoNothing) {
  App app = app_with_fake_model();
  Model& model = *app.model;
  model.text_notes = {{0, {}, "Дверь Д-1"}, {0, {}, "Окно"}, {0, {}, "дверь"}};
  model.native_note_count = 3;
  ProjectDialogsState& state = app.dialogs.project;
  for (const char* blank : {"", "   ", "\t"}) {
    state.find_text = blank;
    state.replace_text = "x";
    app.status = "до";
    app.selection = {5};
    find_elements(app);
    replace_in_notes(app);
    EXPECT_EQ(app.status, "до");
    EXPECT_EQ(app.selection, (std::set<std::int64_t>{5}));
  }
  const std::size_t steps = model.history->undo.size();
  // The search is trimmed; the replacement is taken as typed.
  state.find_text = " Дверь ";
  state.replace_text = "Дверь металлическая";
  replace_in_notes(app);
  EXPECT_EQ(app.status, "Заменено совпадений в заметках: 1.");
  EXPECT_EQ(model.text_notes[0].text, "Дверь металлическая Д-1");
  EXPECT_EQ(model.text_notes[2].text, "дверь");
  EXPECT_EQ(model.history->undo.size(), steps + 1);
  // A replacement that would empty a note is refused whole.
  state.find_text = "Окно";
  state.replace_text = "";
  replace_in_notes(app);
  EXPECT_EQ(app.status, "Замена не выполнена: заметка «Окно» осталась бы пустой.");
  EXPECT_EQ(model.text_notes[1].text, "Окно");
  app.undo_or_redo(false);
  EXPECT_EQ(model.text_notes[0].text, "Дверь Д-1");
  EXPECT_EQ(model.history->undo.size(), steps);
}

// A mesh part drawn without a material (in its category's colour) names
// none: the list has no "Материал #-1" row for it, and counts the element
// under the material of its other part.
TEST(SettingsDialogsTest, PartsWithoutAMaterialListNoMaterial) {
  set_current_language(Language::Russian);
  Model model;
  auto catalog = std::make_shared<quelmar::ModelGeometry>();
  quelmar::GeometryMesh mesh;
  mesh.material_runs = {{0, quelmar::kNoMaterial}, {3, 501}};
  catalog->meshes = {mesh};
  catalog->materials = {{501, {1, 2, 3, 255}}};
  catalog->names = {{501, "Кирпич"}};
  model.catalog.geometry = catalog;
  model.elements[7].id = 7;
  model.elements[7].parts = {MeshPlacement{0}};
  const std::vector<MaterialRow> rows = material_rows(model);
  ASSERT_EQ(rows.size(), 1u);
  EXPECT_EQ(rows[0], (MaterialRow{501, "Кирпич", {1, 2, 3, 255}, 1}));
}

// A real project: the list holds every material a mesh part shows, and a
// recolouring and a new material made in the dialog come back from the
// saved file.
TEST(SettingsDialogsTest, MaterialsComeBackFromTheSavedFile) {
  App app = app_with_corpus_project("2019_walls-tutorial.rvt");
  ASSERT_TRUE(app.model);
  Model& model = *app.model;
  const std::vector<MaterialRow> rows = material_rows(model);
  ASSERT_FALSE(rows.empty());
  std::set<std::int64_t> listed;
  for (const MaterialRow& row : rows) EXPECT_TRUE(listed.insert(row.id).second) << row.id;
  for (const auto& [id, element] : model.elements)
    for (const MeshPlacement& part : element.parts)
      if (const quelmar::GeometryMesh* mesh = model.mesh(part.mesh_index)) {
        for (const quelmar::MaterialRun& run : mesh->material_runs) {
          if (run.material_id != quelmar::kNoMaterial) {
            EXPECT_TRUE(listed.contains(run.material_id)) << run.material_id;
          }
        }
      }

  const MaterialRow& used = rows.front();
  ASSERT_GT(used.users, 0u);
  select_material_elements(app, used.id);
  EXPECT_EQ(app.selection.size(), used.users);
  recolour_material(app, used.id, {12, 34, 56, 128});
  EXPECT_EQ(app.status, "Цвет / прозрачность материала обновлены в 3D в реальном времени.");
  create_project_material(app, "Кирпич облицовочный");
  EXPECT_EQ(app.status, "Создан новый материал «Кирпич облицовочный».");
  ASSERT_TRUE(app.dialogs.project.chosen_material);
  const std::int64_t created = *app.dialogs.project.chosen_material;
  EXPECT_EQ(material_rows(model).size(), rows.size() + 1);

  auto saved = save_native(model);
  ASSERT_TRUE(saved) << saved.error();
  EXPECT_TRUE(saved->unwritable.empty());
  auto reread = Model::from_rvt_source(saved->bytes, "reread.rvt", false);
  ASSERT_TRUE(reread) << reread.error();
  const Model& again = reread->first;
  EXPECT_EQ(again.material_edits, model.material_edits);
  EXPECT_EQ(again.catalog.geometry->materials.at(used.id), (MaterialColour{12, 34, 56, 128}));
  EXPECT_EQ(again.name_of(created), "Кирпич облицовочный");
  EXPECT_TRUE(has_nothing_to_write(again));
}

}  // namespace
}  // namespace dorvek

namespace dorvek {
namespace {

// Each settings window closes on Escape while it has the focus, as any
// window of the editor does; a frame without Escape leaves it open.
TEST(SettingsDialogsTest, EscapeClosesTheFocusedDialog) {
  App app = app_with_fake_model();
  ImGui::CreateContext();
  ImGuiIO& io = ImGui::GetIO();
  io.IniFilename = nullptr;
  io.DisplaySize = ImVec2(1500, 920);
  io.DeltaTime = 1.0f / 60;
  constexpr int kEscape = 301;
  io.KeyMap[ImGuiKey_Escape] = kEscape;
  unsigned char* pixels = nullptr;
  int w = 0, h = 0;
  io.Fonts->GetTexDataAsRGBA32(&pixels, &w, &h);
  const auto frame = [&](bool escape) {
    io.KeysDown[kEscape] = escape;
    ImGui::NewFrame();
    app.show_dialogs();
    ImGui::Render();
  };
  // The parameters' creation form is drawn too.
  app.dialogs.project.params_form.form_open = true;
  for (bool DialogFlags::*flag :
       {&DialogFlags::units, &DialogFlags::levels, &DialogFlags::project_info, &DialogFlags::phases,
        &DialogFlags::find_replace, &DialogFlags::materials, &DialogFlags::snaps,
        &DialogFlags::shortcuts, &DialogFlags::visibility, &DialogFlags::view_templates,
        &DialogFlags::object_styles, &DialogFlags::work_plane, &DialogFlags::global_params,
        &DialogFlags::selection_filter, &DialogFlags::select_by_code,
        &DialogFlags::project_params}) {
    app.dialogs.project.flags = {};
    // The visibility dialog opens on a view with its working copy.
    if (flag == &DialogFlags::visibility)
      toggle_visibility_dialog(app);
    else
      app.dialogs.project.flags.*flag = true;
    frame(false);
    frame(false);
    EXPECT_TRUE(app.dialogs.project.flags.*flag) << "closed without Escape";
    frame(true);
    frame(false);
    EXPECT_EQ(app.dialogs.project.flags, DialogFlags{});
  }
  // The type properties window's assembly and duplicate windows close alike.
  app.dialogs.project.assembly_type = 12;
  frame(false);
  frame(false);
  EXPECT_TRUE(app.dialogs.project.assembly_type) << "closed without Escape";
  frame(true);
  frame(false);
  EXPECT_FALSE(app.dialogs.project.assembly_type);
  app.dialogs.project.duplication = TypeDuplication{12, "Тип 2"};
  frame(false);
  frame(false);
  EXPECT_TRUE(app.dialogs.project.duplication) << "closed without Escape";
  frame(true);
  frame(false);
  EXPECT_FALSE(app.dialogs.project.duplication);
  ImGui::DestroyContext();
}

}  // namespace
}  // namespace dorvek
