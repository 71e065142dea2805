// The application object without a window: the open path (errors, progress,
// superseded loads), adopting a model, the unsaved-changes hold, view tabs,
// the typed codes and the small tables of the frame.

#include "src/app/application/app.hpp"

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <numbers>
#include <thread>
#include <tuple>
#include <unordered_map>

#include <gtest/gtest.h>
#include <imgui.h>
#include <imgui_internal.h>
#include <unistd.h>

#include "quelmar/base/file_change_test_support.hpp"
#include "quelmar/base/utf8_check.hpp"
#include "quelmar/container/reader.hpp"
#include "quelmar/corpus/corpus.hpp"
#include "quelmar/journal/family_instance_placement.hpp"
#include "src/app/application/app_escape.hpp"
#include "src/app/application/app_panels.hpp"
#include "src/app/application/close_document.hpp"
#include "src/app/application/selection_pick.hpp"
#include "src/app/clashes/clash_state.hpp"
#include "src/app/cloud_panel/cloud_panel.hpp"
#include "src/app/commands/command_availability.hpp"
#include "src/app/extensions/extensions.hpp"
#include "src/app/plan_tools/plan_tool_frame.hpp"
#include "src/app/server_window/revit_server_window.hpp"
#include "src/app/views/views_state.hpp"
#include "src/files/recent_files_writer.hpp"
#include "src/i18n/language.hpp"
#include "src/i18n/tr.hpp"
#include "src/json/document.hpp"
#include "src/mcp/http/desktop_server.hpp"
#include "src/model/curtain_walls.hpp"
#include "src/model/dxf_import/dxf_reader.hpp"
#include "src/model/load_job.hpp"

namespace dorvek {

// In open_model_support_test.cpp, where the model's type is complete.
void mark_unsaved_edit(Model& model);

namespace {

namespace fs = std::filesystem;

constexpr std::string_view kSmallProject = "2019_walls-tutorial.rvt";
constexpr std::string_view kOtherProject = "2019_Wall_Roof.rvt";

struct TempDir {
  fs::path path = fs::temp_directory_path() /
                  ("dorvek_app_test_" + std::to_string(::getpid()) + "_" +
                   std::to_string(std::chrono::steady_clock::now().time_since_epoch().count()));
  TempDir() { fs::create_directories(path); }
  ~TempDir() { fs::remove_all(path); }
};

App make_app(const fs::path& data_dir, std::optional<fs::path> startup = std::nullopt) {
  // The texts are checked in their Russian source form.
  set_current_language(Language::Russian);
  return App::create({}, std::move(startup), false, data_dir);
}

// Runs the job polling until the running load is over (or a minute passed).
void finish_load(App& app) {
  const auto until = std::chrono::steady_clock::now() + std::chrono::minutes(2);
  while (app.document.model_load.active() && std::chrono::steady_clock::now() < until) {
    app.poll_jobs();
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
  ASSERT_FALSE(app.document.model_load.active()) << "the load never finished";
}

LoadedModelPtr fake_model(std::string name, std::vector<std::pair<std::string, double>> levels = {},
                          std::uint64_t ms = 0) {
  return make_loaded_model(std::move(name), std::move(levels), ms);
}

TEST(SelectionPickTest, ShiftRemovesCtrlAddsAPlainPickReplaces) {
  struct Case {
    const char* behaviour;
    std::set<std::int64_t> before, picked;
    SelectionModifiers modifiers;
    std::set<std::int64_t> after;
    bool changed;
  };
  const Case cases[] = {
      {"a plain pick replaces", {1, 2}, {3}, {}, {3}, true},
      {"a plain pick of nothing clears", {1, 2}, {}, {}, {}, true},
      {"a plain pick of the selection changes nothing", {3}, {3}, {}, {3}, false},
      {"ctrl adds", {1}, {2, 3}, {false, true}, {1, 2, 3}, true},
      {"ctrl with nothing picked keeps", {1}, {}, {false, true}, {1}, false},
      {"shift removes, ignoring unselected ids", {1, 2}, {2, 9}, {true, false}, {1}, true},
      {"shift wins over ctrl", {1, 2}, {2}, {true, true}, {1}, true},
  };
  for (const Case& c : cases) {
    std::set<std::int64_t> selection = c.before;
    EXPECT_EQ(apply_selection_pick(selection, c.picked, c.modifiers), c.changed) << c.behaviour;
    EXPECT_EQ(selection, c.after) << c.behaviour;
  }
}

TEST(ViewRefTest, KeysCompareByWhatTheirTagCarries) {
  EXPECT_EQ(ViewRef::default_3d(), (ViewRef{ViewRef::Kind::Default3d, 7, "x"}));
  EXPECT_EQ(ViewRef::floor_plan(2), ViewRef::floor_plan(2));
  EXPECT_NE(ViewRef::floor_plan(2), ViewRef::ceiling_plan(2));
  EXPECT_NE(ViewRef::floor_plan(2), ViewRef::floor_plan(3));
  // An editor view is named by its 32-bit id only.
  EXPECT_EQ((ViewRef{ViewRef::Kind::EditorView, 5, {}}),
            (ViewRef{ViewRef::Kind::EditorView, (std::int64_t{1} << 32) + 5, {}}));
  EXPECT_EQ((ViewRef{ViewRef::Kind::CategorySchedule, 1, "Стены"}),
            (ViewRef{ViewRef::Kind::CategorySchedule, 2, "Стены"}));
  EXPECT_NE((ViewRef{ViewRef::Kind::CategorySchedule, 1, "Стены"}),
            (ViewRef{ViewRef::Kind::CategorySchedule, 1, "Окна"}));

  std::unordered_map<ViewRef, int, ViewRefHash> table;
  EXPECT_EQ(per_view_table_get(table, ViewRef::default_3d()), nullptr);
  table[ViewRef::default_3d()] = 1;
  table[ViewRef{ViewRef::Kind::EditorView, 5, {}}] = 2;
  ASSERT_NE(per_view_table_get(table, ViewRef{ViewRef::Kind::Default3d, 9, {}}), nullptr);
  EXPECT_EQ(*per_view_table_get(table, ViewRef{ViewRef::Kind::EditorView, (1ll << 32) + 5, {}}), 2);
  EXPECT_EQ(per_view_table_get(table, ViewRef::floor_plan(0)), nullptr);
}

TEST(AppTablesTest, DeviceClassesStagesAndResizeZones) {
  EXPECT_EQ(classify_device(639, 900, false), DeviceClass::Phone);
  EXPECT_EQ(classify_device(999, 900, false), DeviceClass::Tablet);
  EXPECT_EQ(classify_device(1000, 300, false), DeviceClass::Desktop);
  EXPECT_EQ(classify_device(999, 499, true), DeviceClass::Phone);
  EXPECT_EQ(classify_device(1440, 900, true), DeviceClass::Tablet);
  EXPECT_EQ(classify_device(1441, 900, true), DeviceClass::Desktop);

  EXPECT_EQ(load_stage_text(0), "Чтение RVT");
  EXPECT_EQ(load_stage_text(11), "Чтение RVT");
  EXPECT_EQ(load_stage_text(12), "Геометрия и свойства");
  EXPECT_EQ(load_stage_text(83), "Геометрия и свойства");
  EXPECT_EQ(load_stage_text(84), "Виды и аннотации");
  EXPECT_EQ(load_stage_text(96), "Подготовка модели");
  EXPECT_EQ(load_stage_text(100), "Модель открыта");

  const ImVec2 lo{0, 0}, hi{1000, 800};
  EXPECT_EQ(resize_zone(lo, hi, {7, 3}), ResizeEdge::TopLeft);
  EXPECT_EQ(resize_zone(lo, hi, {7, 400}), std::nullopt);
  EXPECT_EQ(resize_zone(lo, hi, {3, 400}), ResizeEdge::Left);
  EXPECT_EQ(resize_zone(lo, hi, {998, 795}), ResizeEdge::BottomRight);
  EXPECT_EQ(resize_zone(lo, hi, {500, 2}), ResizeEdge::Top);
  EXPECT_EQ(resize_zone(lo, hi, {500, 798}), ResizeEdge::Bottom);
  EXPECT_EQ(resize_zone(lo, hi, {997, 9}), ResizeEdge::TopRight);
  EXPECT_EQ(resize_zone(lo, hi, {2, 795}), ResizeEdge::BottomLeft);
}

TEST(ModelLoadTest, BadPathsGiveTheNoticeWithTheFileAndTheReason) {
  TempDir dir;
  std::ofstream(dir.path / "picture.rvt", std::ios::binary) << "\x89PNG\r\n\x1a\n not a model";
  std::ofstream(dir.path / "empty.rvt", std::ios::binary);
  {
    const std::vector<std::uint8_t> bytes =
        quelmar::corpus::read_file_bytes(quelmar::corpus::corpus_file(kSmallProject));
    std::ofstream(dir.path / "cut.rvt", std::ios::binary)
        .write(reinterpret_cast<const char*>(bytes.data()),
               static_cast<std::streamsize>(bytes.size() / 5));
  }
  fs::create_directories(dir.path / "folder.rvt");
  for (const std::string file :
       {"missing.rvt", "folder.rvt", "picture.rvt", "empty.rvt", "cut.rvt"}) {
    SCOPED_TRACE(file);
    App app = make_app(dir.path, dir.path / file);
    EXPECT_FALSE(app.home.visible);
    ASSERT_TRUE(app.document.pending_open);
    app.start_model_load(std::move(*app.document.pending_open));
    finish_load(app);
    EXPECT_FALSE(app.model);
    ASSERT_TRUE(app.dialogs.error_notice);
    EXPECT_EQ(app.dialogs.error_notice->title, "Не удалось открыть модель");
    // The file's name, then the reason.
    const std::string prefix = "Файл «" + file + "»: ";
    EXPECT_TRUE(app.dialogs.error_notice->detail.starts_with(prefix))
        << app.dialogs.error_notice->detail;
    EXPECT_GT(app.dialogs.error_notice->detail.size(), prefix.size() + 3)
        << app.dialogs.error_notice->detail;
  }
}

// Dynamo's wall test project holds the template and the families it loads,
// nothing placed: its two walls are the window and door families' hosts.
// The user reads that in the status instead of guessing at a bad read.
TEST(ModelLoadTest, AProjectWithNothingPlacedSaysWhyInTheStatus) {
  TempDir dir;
  App app = make_app(dir.path, quelmar::corpus::corpus_file("2025_CreateWallInDynamo.rvt"));
  app.start_model_load(std::move(*app.document.pending_open));
  finish_load(app);
  ASSERT_TRUE(app.model) << (app.dialogs.error_notice ? app.dialogs.error_notice->detail : "");
  EXPECT_FALSE(app.dialogs.error_notice);
  EXPECT_FALSE(app.dialogs.report_window) << "the file read whole";
  EXPECT_NE(app.status.find(": 0 элементов, 2 уровней, 0 общих сеток. В проекте нет размещённых "
                            "элементов модели. "),
            std::string::npos)
      << app.status;
  EXPECT_NE(app.status.find("(из них стен: 2) принадлежат самим семействам"), std::string::npos)
      << app.status;
}

TEST(ModelLoadTest, ProjectOpensWithItsViewsRecentFileAndReport) {
  TempDir dir;
  const fs::path path = quelmar::corpus::corpus_file(kSmallProject);
  App app = make_app(dir.path, path);
  app.start_model_load(std::move(*app.document.pending_open));
  ASSERT_TRUE(app.document.model_load.active());
  EXPECT_EQ(app.document.model_load.name(), kSmallProject);
  finish_load(app);
  ASSERT_TRUE(app.model) << (app.dialogs.error_notice ? app.dialogs.error_notice->detail : "");
  EXPECT_FALSE(app.dialogs.error_notice);
  EXPECT_EQ(std::string(model_name(*app.model)), "2019_walls-tutorial");
  EXPECT_EQ(model_rvt_version(*app.model), 2019u);
  EXPECT_FALSE(app.scene->elements.empty());
  // The scene's elements carry the category the colours and the hover label
  // go by: the tutorial's walls are walls.
  EXPECT_TRUE(std::ranges::any_of(app.scene->elements, [](const auto& entry) {
    return entry.second.category_label == "Стены" && !entry.second.display_name.empty();
  }));
  // The 3D view is in front; a plan tab beside it when the model has levels.
  ASSERT_FALSE(app.views->view_tabs.empty());
  EXPECT_EQ(app.views->view_tabs.back(), ViewRef::default_3d());
  EXPECT_EQ(app.views->active_tab, app.views->view_tabs.size() - 1);
  EXPECT_EQ(app.views->view_tabs.size(), app.scene->levels.empty() ? 1u : 2u);
  EXPECT_TRUE(app.status.starts_with("Открыто «2019_walls-tutorial» за ")) << app.status;
  EXPECT_NE(
      app.status.find(" с: " + std::to_string(model_element_count(*app.model)) + " элементов"),
      std::string::npos)
      << app.status;
  EXPECT_EQ(app.status.find("В проекте нет размещённых"), std::string::npos) << app.status;
  EXPECT_EQ(app.title_text(), "DORVEK [Revit 2019] - 2019_walls-tutorial");
  // The camera looks at the model.
  EXPECT_GT(app.views->view3d.distance, 0.0f);
  EXPECT_NE(app.views->view3d.distance, 100.0f);
  // The recent-files list names the file, first, on disk too.
  ASSERT_FALSE(app.home.recent_files.empty());
  EXPECT_EQ(app.home.recent_files.front().path, path);
  ASSERT_TRUE(app.home.recent_files_writer);
  EXPECT_EQ(app.home.recent_files_writer->flush(), std::nullopt);
  App again = make_app(dir.path);
  ASSERT_EQ(again.home.recent_files.size(), 1u);
  EXPECT_EQ(again.home.recent_files.front().name, kSmallProject);
  EXPECT_TRUE(again.home.visible);
}

// The 3D scene follows the model, not the file as it was read: an element
// deleted in the window leaves the scene, and undo brings it back with the
// same placed box.
TEST(ModelLoadTest, TheSceneFollowsDeletionsAndUndo) {
  TempDir dir;
  App app = make_app(dir.path);
  // An office floor: walls, curtain walls, doors, furniture.
  app.start_model_load(quelmar::corpus::corpus_file("2024_02-03_OfficeLayout.rvt"));
  finish_load(app);
  ASSERT_TRUE(app.model) << (app.dialogs.error_notice ? app.dialogs.error_notice->detail : "");
  const std::size_t shown = app.scene->elements.size();
  ASSERT_GT(shown, 1u);
  // Every element of the scene is one the model has.
  for (const auto& [id, element] : app.scene->elements)
    ASSERT_NE(app.model->element(id), nullptr) << id;
  // A basic wall: a curtain wall is not deleted apart from its panels.
  std::optional<std::int64_t> wall;
  for (const auto& [id, element] : app.scene->elements)
    if (element.category_label == "Стены" &&
        !hosts_curtain_members(*app.model->catalog.geometry, id))
      wall = id;
  ASSERT_TRUE(wall);
  const ModelBox box = app.scene->elements.at(*wall).box;
  app.selection = {*wall};
  app.execute_command(Command::of(CommandId::Delete));
  ASSERT_EQ(app.status, "Удалено: 1");
  EXPECT_FALSE(app.scene->elements.contains(*wall));
  EXPECT_EQ(app.scene->elements.size(), shown - 1);
  app.undo_or_redo(false);
  ASSERT_TRUE(app.scene->elements.contains(*wall));
  EXPECT_EQ(app.scene->elements.at(*wall).box.min, box.min);
  EXPECT_EQ(app.scene->elements.at(*wall).box.max, box.max);
}

// A project opened from its path is read on demand; once the file changed
// on disk, a deletion and a DXF drawing placed on a plan change nothing and
// say why (the file is to be opened again), and the selection stays.
TEST(ModelLoadTest, OnAFileChangedOnDiskDeletingAndADxfDrawingChangeNothing) {
  TempDir dir;
  const fs::path path = dir.path / "project.rvt";
  fs::copy_file(quelmar::corpus::corpus_file("2024_02-03_OfficeLayout.rvt"), path);
  App app = make_app(dir.path);
  app.start_model_load(path);
  finish_load(app);
  ASSERT_TRUE(app.model) << (app.dialogs.error_notice ? app.dialogs.error_notice->detail : "");
  ASSERT_TRUE(app.model->source.reads_on_demand());
  std::int64_t wall = 0;
  for (const auto& [id, element] : app.scene->elements)
    if (element.category_label == "Стены") wall = id;
  ASSERT_NE(wall, 0);
  quelmar::testing::overwrite_in_place(path, 4096, std::vector<std::uint8_t>(64, 0x5A));
  const std::uint64_t revision = app.model->revision;

  app.selection = {wall};
  app.delete_selection();
  EXPECT_TRUE(app.status.starts_with("Изменение не принято: Файл на диске изменился"))
      << app.status;
  EXPECT_EQ(app.selection, (std::set<std::int64_t>{wall}));
  EXPECT_TRUE(app.model->elements.contains(wall));

  FileJobSpec spec;
  spec.kind = FileJobKind::ImportDxf;
  FileJobResult picked;
  picked.outcome = FileJobResult::Outcome::Picked;
  picked.name = "plan.dxf";
  picked.dxf = std::make_shared<DxfDrawing>();
  picked.dxf->segments_mm = {{{{0, 0}, {3000, 0}}}};
  const std::size_t lines = app.model->detail_lines.size();
  app.apply_picked_file(spec, std::move(picked));
  ASSERT_TRUE(app.dialogs.error_notice);
  EXPECT_TRUE(app.dialogs.error_notice->detail.starts_with("Изменение не принято"))
      << app.dialogs.error_notice->detail;
  EXPECT_EQ(app.model->detail_lines.size(), lines);
  EXPECT_EQ(app.model->revision, revision);
  EXPECT_TRUE(app.model->source.reads_on_demand());
}

// What a saved view shows, and deleting: the pinned elements stay and are
// counted apart; an element drawn in the window goes with the document's in
// the same undo step, and the selection is empty afterwards whatever stayed.
TEST(ModelLoadTest, DeletingCountsPinnedElementsAndEmptiesTheSelection) {
  TempDir dir;
  App app = make_app(dir.path);
  app.start_model_load(quelmar::corpus::corpus_file("2024_02-03_OfficeLayout.rvt"));
  finish_load(app);
  ASSERT_TRUE(app.model) << (app.dialogs.error_notice ? app.dialogs.error_notice->detail : "");
  std::vector<std::int64_t> walls;
  for (const auto& [id, element] : app.scene->elements)
    if (element.category_label == "Стены" &&
        !hosts_curtain_members(*app.model->catalog.geometry, id))
      walls.push_back(id);
  ASSERT_GE(walls.size(), 2u);
  const std::int64_t pinned = walls.front();
  const std::int64_t wall = walls.back();
  app.model->pinned.insert(pinned);

  // A saved view's record hides its listed elements; without a record, or
  // for an id the model lacks, nothing counts as shown.
  SavedViewVisibility record;
  record.hidden_ids = {wall};
  EXPECT_FALSE(App::element_visible_in_view(*app.model, &record, wall));
  EXPECT_TRUE(App::element_visible_in_view(*app.model, &record, pinned));
  EXPECT_FALSE(App::element_visible_in_view(*app.model, nullptr, pinned));
  EXPECT_FALSE(App::element_visible_in_view(*app.model, &record, 999'999'999'999));

  app.selection = {pinned};
  app.delete_selection();
  EXPECT_EQ(app.status, "Удалено: 0; не удалено: 1 (закреплено PN: 1)");
  EXPECT_TRUE(app.selection.empty());
  EXPECT_TRUE(app.model->elements.contains(pinned));

  const auto drawn =
      app.model->add_box_element("IFCROOF", "box", 0, {0, 0}, {800, 600}, 0, 240, {9, 9, 9, 255});
  ASSERT_TRUE(drawn) << drawn.error();
  app.selection = {pinned, wall, *drawn};
  app.delete_selection();
  EXPECT_EQ(app.status, "Удалено: 2; не удалено: 1 (закреплено PN: 1)");
  EXPECT_TRUE(app.selection.empty());
  EXPECT_FALSE(app.model->elements.contains(wall));
  EXPECT_FALSE(app.model->elements.contains(*drawn));
  app.undo_or_redo(false);
  EXPECT_TRUE(app.model->elements.contains(wall));
  EXPECT_TRUE(app.model->elements.contains(*drawn));
}

// The ribbon's "Свойства типа" opens the window "Изменить тип" opens, for the
// selection's one type; without one it says why and opens nothing.
TEST(ModelLoadTest, TypePropertiesOpensTheWindowOfTheSelectionsType) {
  TempDir dir;
  App app = make_app(dir.path);
  app.start_model_load(quelmar::corpus::corpus_file("2024_02-03_OfficeLayout.rvt"));
  finish_load(app);
  ASSERT_TRUE(app.model) << (app.dialogs.error_notice ? app.dialogs.error_notice->detail : "");
  EXPECT_EQ(commands::command_unavailable_reason(Command::of(CommandId::TypeProperties)),
            std::nullopt);
  app.selection.clear();
  app.execute_command(Command::of(CommandId::TypeProperties));
  EXPECT_EQ(app.status, "Выберите элементы одного типа.");
  EXPECT_FALSE(app.properties.type_properties_target);
  std::optional<ElementId> typed;
  for (const auto& [id, element] : app.model->elements)
    if (element.type_id && element.ifc.starts_with("IFCWALL") && !typed) typed = id;
  ASSERT_TRUE(typed);
  app.selection = {*typed};
  app.execute_command(Command::of(CommandId::TypeProperties));
  EXPECT_EQ(app.properties.type_properties_target, app.model->element(*typed)->type_id)
      << app.status;
}

TEST(AppCreateTest, ADamagedRecentListIsKeptAsideAndShown) {
  TempDir dir;
  const fs::path list = dir.path / "recent-files.json";
  const std::string damaged = "[{\"path\":\"/m/a.rvt\",";
  std::ofstream(list) << damaged;
  App app = make_app(dir.path);
  EXPECT_TRUE(app.home.recent_files.empty());
  ASSERT_TRUE(app.dialogs.error_notice.has_value());
  EXPECT_EQ(app.dialogs.error_notice->title, "Список недавних файлов не прочитан");
  EXPECT_EQ(app.dialogs.error_notice->detail,
            "recent-files.json could not be read (EOF while parsing a value at line 1 column 20); "
            "it was kept as recent-files.json.damaged");
  std::ifstream kept(dir.path / "recent-files.json.damaged");
  EXPECT_EQ(std::string(std::istreambuf_iterator<char>(kept), {}), damaged);
  EXPECT_FALSE(fs::exists(list));
  EXPECT_FALSE(make_app(dir.path).dialogs.error_notice.has_value()) << "reported once";
}

TEST(ModelLoadTest, OnlyTheNewestLoadIsAdopted) {
  TempDir dir;
  App app = make_app(dir.path);
  app.start_model_load(quelmar::corpus::corpus_file(kOtherProject));
  app.start_model_load(quelmar::corpus::corpus_file(kSmallProject));
  EXPECT_EQ(app.document.model_load.name(), kSmallProject);
  finish_load(app);
  ASSERT_TRUE(app.model);
  EXPECT_EQ(std::string(model_name(*app.model)), "2019_walls-tutorial");
  // Nothing of the first load arrives later.
  std::this_thread::sleep_for(std::chrono::milliseconds(200));
  app.poll_jobs();
  EXPECT_EQ(std::string(model_name(*app.model)), "2019_walls-tutorial");
  EXPECT_FALSE(app.dialogs.error_notice);
}

// The top bar names the document's file as Revit does: a family's with its
// own ".rfa", not a project's ".rvt".
TEST(AdoptModelTest, TheFileNameTakesTheExtensionOfTheDocumentsKind) {
  struct Case {
    std::optional<std::filesystem::path> path;
    std::string name;
    std::optional<std::string> kind;
    std::string file_name;
  };
  const Case cases[] = {
      {std::filesystem::path("/models/Table.rfa"), "Table.rfa", "rfa", "Table.rfa"},
      {std::filesystem::path("/models/Office.rvt"), "Office.rvt", "rvt", "Office.rvt"},
      {std::nullopt, "Template.rte", "rte", "Template.rte"},
      {std::nullopt, "pasted", std::nullopt, "pasted.rvt"},
  };
  for (const Case& c : cases) {
    Model m;
    m.path = c.path;
    m.name = c.name;
    m.document_kind = c.kind;
    EXPECT_EQ(model_file_name(m), c.file_name) << c.name;
  }
}

TEST(AdoptModelTest, UnsavedChangesHoldTheNewModelBack) {
  TempDir dir;
  App app = make_app(dir.path);
  app.adopt_loaded_model(fake_model("first"));
  ASSERT_TRUE(app.open_document_is_saved());
  mark_unsaved_edit(*app.model);  // one edit since opening
  EXPECT_FALSE(app.open_document_is_saved());
  EXPECT_EQ(app.title_text(), "DORVEK - first *");
  // A finished load meets the unsaved edit: parked, the question asked.
  app.start_model_load(quelmar::corpus::corpus_file(kSmallProject));
  finish_load(app);
  EXPECT_EQ(std::string(model_name(*app.model)), "first");
  ASSERT_TRUE(app.parked_model);
  EXPECT_TRUE(app.dialogs.unsaved_changes_prompt);
  // A changed sheet list counts as unsaved too.
  App other = make_app(dir.path);
  other.adopt_loaded_model(fake_model("a"));
  other.sheets.push_back({});
  EXPECT_FALSE(other.open_document_is_saved());
}

TEST(AdoptModelTest, OpensThePlanOfTheFirstLevelAboveGroundBesideThe3dView) {
  TempDir dir;
  App app = make_app(dir.path);
  app.selection = {1, 2};
  app.adopt_loaded_model(fake_model("m", {{"Фундамент", -3.0}, {"Этаж 1", 0.0}}, 1234));
  ASSERT_EQ(app.views->view_tabs.size(), 2u);
  EXPECT_EQ(app.views->view_tabs[0], ViewRef::floor_plan(1));
  EXPECT_EQ(app.views->view_tabs[1], ViewRef::default_3d());
  EXPECT_EQ(app.views->active_tab, 1u);
  EXPECT_TRUE(app.selection.empty());
  // A model without elements says so, rather than look unread.
  EXPECT_EQ(app.status,
            "Открыто «m» за 1.2 с: 0 элементов, 2 уровней, 0 общих сеток. В проекте нет "
            "размещённых элементов модели.");
  ASSERT_EQ(app.sheets.size(), 1u);
  EXPECT_EQ(app.sheets[0].name, "План этажа (Этаж 1)");
  EXPECT_EQ(app.sheets[0].level_index, 1u);
  EXPECT_EQ(app.view_tab_title(app.views->view_tabs[0]), "Этаж 1");
  EXPECT_EQ(app.view_tab_title(ViewRef::floor_plan(9)), "План");
  EXPECT_EQ(app.view_tab_title(ViewRef::default_3d()), "{3D}");
  // The four compass elevations, numbered from 1, open as editor view tabs.
  ASSERT_EQ(app.views->elevation_views.size(), 4u);
  ViewRef east;
  east.kind = ViewRef::Kind::EditorView;
  east.value = 3;
  EXPECT_EQ(app.views->elevation_views[2].number, 3u);
  EXPECT_EQ(app.view_tab_title(east), tr("Восток"));
  EXPECT_FALSE(app.views->elevation_views[2].elevation.line.is_section);

  App low = make_app(dir.path);
  low.adopt_loaded_model(fake_model("m", {{"-1", -9.0}, {"-2", -6.0}}, 60000));
  EXPECT_EQ(low.views->view_tabs[0], ViewRef::floor_plan(0));
  EXPECT_NE(low.status.find(" за 60.0 с"), std::string::npos) << low.status;

  App bare = make_app(dir.path);
  bare.adopt_loaded_model(fake_model("m"));
  ASSERT_EQ(bare.views->view_tabs.size(), 1u);
  EXPECT_EQ(bare.views->view_tabs[0], ViewRef::default_3d());
  EXPECT_EQ(bare.sheets[0].name, "План этажа (Уровень 1)");
}

TEST(ViewCommandsTest, TypedCodesZoomRestoreAndStyle) {
  TempDir dir;
  App app = make_app(dir.path);
  // Without a model ZO still reports; ZA needs a model.
  app.type_code_text(U"z", 0.0);
  EXPECT_EQ(app.command_state.typed_code.letters, "Z");
  app.type_code_text(U"o", 0.2);
  EXPECT_TRUE(app.command_state.typed_code.letters.empty());
  EXPECT_EQ(app.status, "Масштаб уменьшен в 2 раза (ZO).");

  app.adopt_loaded_model(fake_model("m"));
  app.views->view3d.distance = 600000;
  app.views->view3d.visual_style = VisualStyle::Shaded;
  app.execute_command(Command::of(CommandId::ZoomOut));
  EXPECT_EQ(app.views->view3d.distance, 1000000.0f);
  app.execute_command(Command::visual_style(VisualStyle::EdgesOnly));
  EXPECT_EQ(app.views->view3d.visual_style, VisualStyle::EdgesOnly);
  EXPECT_EQ(app.status, "Визуальный стиль: Каркас");
  app.execute_command(Command::of(CommandId::ZoomPrevious));
  EXPECT_EQ(app.views->view3d.distance, 600000.0f);
  EXPECT_EQ(app.views->view3d.visual_style, VisualStyle::Shaded);
  EXPECT_EQ(app.status, "Восстановлен предыдущий ракурс 3D-вида (ZP).");
  app.execute_command(Command::of(CommandId::ZoomPrevious));
  EXPECT_EQ(app.status, "История ракурсов 3D-вида пуста.");

  // Letters too far apart start over; a third letter that completes no
  // code starts the next one.
  app.type_code_text(U"z", 10.0);
  app.type_code_text(U"w", 13.0);
  EXPECT_EQ(app.command_state.typed_code.letters, "W");
  app.type_code_text(U"x", 13.1);
  EXPECT_EQ(app.command_state.typed_code.letters, "WX");
  app.type_code_text(U"q", 13.2);
  EXPECT_EQ(app.command_state.typed_code.letters, "Q");

  // Twenty-six steps keep the 24 newest.
  for (int i = 0; i < 26; ++i) app.zoom_out();
  EXPECT_EQ(app.views->camera_history.size(), 24u);
}

TEST(CommandDispatchTest, TheWallToolOnAFloorPlanIsAsHighAsItsStorey) {
  const struct {
    ViewRef view;
    double height_mm;  // after WA
  } cases[] = {
      // Levels at 0, 10 and 10.5 ft, listed out of order: the storey of the
      // lowest reaches the 10 ft one, the next the 10.5 ft one (152.4 mm,
      // raised to 500).
      {ViewRef::floor_plan(0), 3048},
      {ViewRef::floor_plan(2), 500},
      // The top level, a ceiling plan or the 3D view keep the bar's height.
      {ViewRef::floor_plan(1), 2000},
      {ViewRef::ceiling_plan(0), 2000},
      {ViewRef::default_3d(), 2000},
  };
  for (const auto& c : cases) {
    TempDir dir;
    App app = make_app(dir.path);
    app.adopt_loaded_model(fake_model("m", {{"L1", 0}, {"L3", 10.5}, {"L2", 10}}));
    app.open_view(c.view);
    app.command_state.tool_options.height_mm = 2000;
    app.activate_tool(commands::Tool::initial(ToolKind::Wall));
    EXPECT_NEAR(app.command_state.tool_options.height_mm, c.height_mm, 1e-9)
        << static_cast<int>(c.view.kind) << " " << c.view.value;
    // Another tool leaves the height alone.
    app.command_state.tool_options.height_mm = 2000;
    app.activate_tool(commands::Tool::initial(ToolKind::DetailLine));
    EXPECT_EQ(app.command_state.tool_options.height_mm, 2000);
  }
}

TEST(ViewCommandsTest, OpeningAndClosingViews) {
  TempDir dir;
  App app = make_app(dir.path);
  app.adopt_loaded_model(fake_model("m", {{"L1", 0}, {"L2", 10}}));
  app.open_view(ViewRef::floor_plan(1));
  EXPECT_EQ(app.views->view_tabs.size(), 3u);
  EXPECT_EQ(app.views->active_tab, 2u);
  app.open_view(ViewRef::default_3d());
  EXPECT_EQ(app.views->active_tab, 1u);
  EXPECT_EQ(app.views->view_tabs.size(), 3u);
  app.execute_command(Command::of(CommandId::CloseInactiveViews));
  ASSERT_EQ(app.views->view_tabs.size(), 1u);
  EXPECT_EQ(app.views->view_tabs[0], ViewRef::default_3d());
  // Home toggling: with a model the start screen comes and goes.
  app.toggle_home();
  EXPECT_TRUE(app.home.visible);
  app.toggle_home();
  EXPECT_FALSE(app.home.visible);
  // Without a model it stays.
  App empty = make_app(dir.path);
  empty.toggle_home();
  EXPECT_TRUE(empty.home.visible);
}

// Every command of the set, run with a model open, nothing selected and an
// empty clipboard, does something a user can see or says why it does not:
// it is refused with its reason, or the status line, the tool, the views,
// the section box, the selection, the panels (the links, Revit Server and
// clash windows and the comments panel among them), the project dialogs
// or the model change. None is
// a silent no-op. (Two already hold: the select tool is the running one and
// the default 3D view is the open one.)
TEST(CommandDispatchTest, NoCommandIsASilentNoOp) {
  TempDir dir;
  for (int n = 0; n <= commands::kLastCommand; ++n) {
    const Command command = Command::from_number(n);
    if (command == Command::of_tool(ToolKind::Select) ||
        command == Command::of(commands::CommandId::Open3dView))
      continue;
    App app = make_app(dir.path);
    app.adopt_loaded_model(fake_model("m", {{"L1", 0.0}}));
    app.status = "\x01";
    const auto seen = [](const App& a) {
      return std::tuple(
          a.status, static_cast<int>(a.command_state.tool.kind), a.views->view_tabs.size(),
          a.views->active_tab, a.selection_revision, a.command_state.show_properties_palette,
          a.dialogs.report_window.has_value(), a.dialogs.error_notice.has_value(),
          a.views->thin_lines, a.model ? a.model->revision : 0, a.home.visible,
          a.views->view3d.section_box.has_value(), a.links.open, a.extensions->plugins_window_open,
          a.revit_server->open, a.clashes && a.clashes->open, a.comment_draft.panel_open,
          a.dialogs.project.flags);
    };
    const auto before = seen(app);
    app.execute_command(command);
    EXPECT_NE(seen(app), before) << "command " << n << " (" << command.tooltip() << ")";
  }
}

TEST(CommandDispatchTest, TypedCodesRunOrSayWhyNot) {
  TempDir dir;
  App app = make_app(dir.path);
  // A code of a command whose subsystem has not landed: refused with the
  // reason.
  const Command group = Command::of(CommandId::CreateGroup);
  app.type_code_text(U"gp", 0.0);
  EXPECT_EQ(app.command_state.tool.kind, ToolKind::Select);
  EXPECT_EQ(app.status, std::string(tr(*command_unavailable_reason(group))));
  // Cyrillic letters of the same keys are the same code.
  app.status.clear();
  app.type_code_text(U"пз", 1.0);
  EXPECT_EQ(app.status, std::string(tr(*command_unavailable_reason(group))));
  // A command that needs a model says so without one.
  app.type_code_text(U"za", 2.0);
  EXPECT_EQ(app.status, "Нет открытой модели.");
  // With a model the typed codes act: TL flips thin lines, ZF fits.
  app.adopt_loaded_model(fake_model("m"));
  app.type_code_text(U"tl", 3.0);
  EXPECT_TRUE(app.views->thin_lines);
  app.type_code_text(U"tl", 4.0);
  EXPECT_FALSE(app.views->thin_lines);
  // A refused command is no command to repeat.
  EXPECT_FALSE(app.command_state.last_command);
}

// A plan tool started after the opening report shows its own prompt on the
// status line, not the report; its messages follow the prompt, and back in
// selection the line shows the message alone.
TEST(CommandDispatchTest, AStartedPlanToolShowsItsPromptNotTheLastMessage) {
  TempDir dir;
  App app = make_app(dir.path);
  app.adopt_loaded_model(fake_model("m", {{"L1", 0.0}}));
  app.status = "Открыто «m» за 0.1 с";
  app.type_code_text(U"wa", 0.0);
  ASSERT_EQ(app.command_state.tool.kind, ToolKind::Wall);
  EXPECT_EQ(plan_status_line(app.command_state.tool, app.status), "Укажите начало стены.");
  app.status = "Стена добавлена: она будет записана в .rvt при сохранении.";
  EXPECT_EQ(plan_status_line(app.command_state.tool, app.status),
            "Укажите начало стены.   Стена добавлена: она будет записана в .rvt при сохранении.");
  app.activate_tool(commands::Tool{});
  EXPECT_EQ(plan_status_line(app.command_state.tool, app.status), app.status);
}

// GR starts on the first label the project's grids leave free, so that a
// project's own "1" does not refuse the first grid drawn; a label the user
// set is stepped on from, not reset.
TEST(CommandDispatchTest, TheGridToolStartsOnTheNextFreeLabel) {
  TempDir dir;
  App app = make_app(dir.path);
  app.adopt_loaded_model(fake_model("m", {{"L1", 0.0}}));
  for (const char* label : {"1", "2", "4", "C"})
    app.model->grids.push_back(GridLine{0, {0, 0}, {1000, 0}, label});
  const struct {
    const char* set;
    const char* started;
  } cases[] = {{"1", "3"}, {"3", "3"}, {"C", "D"}, {"Ось", "Ось"}};
  for (const auto& c : cases) {
    app.command_state.tool_options.grid_label = c.set;
    app.type_code_text(U"gr", 0.0);
    ASSERT_EQ(app.command_state.tool, commands::Tool::line_of(commands::LineKind::Grid)) << c.set;
    EXPECT_EQ(app.command_state.tool_options.grid_label, c.started) << c.set;
    app.activate_tool(commands::Tool{});
  }
}

// DR starts the door placement: the placement tool with the door's sizes
// and what to do next; a click where no drafted wall stands says what to
// click, and a new model forgets the placement.
TEST(CommandDispatchTest, ComponentPlacementPreparesAndTheClickSaysWhyNot) {
  TempDir dir;
  App app = make_app(dir.path);
  app.adopt_loaded_model(fake_model("m"));
  app.type_code_text(U"dr", 0.0);
  EXPECT_EQ(app.command_state.tool.kind, ToolKind::PlaceInstance);
  EXPECT_EQ(app.command_state.placement_kind, ParametricFamilyKind::Door);
  EXPECT_EQ(app.command_state.placement.active_kind, 0);
  EXPECT_EQ(app.command_state.tool_options.opening_height_mm, 2100);
  EXPECT_EQ(app.status,
            "Задайте размеры и щёлкните по новой стене. Вырез сохраняется как геометрия "
            "DirectShape.");
  ASSERT_TRUE(app.command_state.last_command);
  EXPECT_EQ(app.command_state.tool_options.placing_component, 0);
  app.place_component_click(0, {0, 0});
  EXPECT_EQ(app.status, "Щёлкните по новой прямой стене на текущем плане.");
  // A window has no side to turn to; a door's leaf turns with Space.
  app.turn_next_placement();
  EXPECT_TRUE(app.command_state.tool_options.door_flipped);
  EXPECT_EQ(app.status, "Полотно двери перенесено на другую сторону стены.");
  app.type_code_text(U"wn", 1.0);
  EXPECT_EQ(app.command_state.tool_options.placing_component, 1);
  EXPECT_FALSE(app.command_state.tool_options.door_flipped);
  const double angle = app.command_state.tool_options.component_rotation_deg;
  app.turn_next_placement();
  EXPECT_EQ(app.command_state.tool_options.component_rotation_deg, angle);
  app.command_state.tool_options.placing_component.reset();
  app.command_state.placement.active_kind = kNativePlacementKind;
  app.place_component_click(0, {0, 0});
  EXPECT_EQ(app.status, "Нативная запись этого вида изменений в RVT пока недоступна");
  app.adopt_loaded_model(fake_model("n"));
  EXPECT_EQ(app.command_state.placement.requested_kind, 9);
  EXPECT_FALSE(app.command_state.placement.family_catalog);
}

// CS on a free-standing instance of a real project, then a click on the
// plan of its level: a native copy stands at the point, selected, and goes
// and comes back as one step of the history. Without a selection CS says
// what it needs.
TEST(CommandDispatchTest, CreateSimilarThenAClickPlacesANativeCopy) {
  TempDir dir;
  App app = make_app(dir.path);
  app.start_model_load(quelmar::corpus::corpus_file("2024_DeleteWalls2024.rvt"));
  finish_load(app);
  ASSERT_TRUE(app.model);
  app.execute_command(Command::of(CommandId::CreateSimilar));
  EXPECT_EQ(app.status, "Выберите элемент для «Создать аналог» (CS).");

  // A sample the library's writer takes, and the index of its level.
  auto document = quelmar::RvtFile::open(app.model->source);
  ASSERT_TRUE(document);
  std::optional<std::pair<ElementId, std::size_t>> sample;
  for (const auto& [id, e] : app.model->elements) {
    if (id < 1 || !e.insert || !e.level) continue;
    for (std::size_t i = 0; i < app.model->levels.size() && !sample; ++i)
      if (app.model->levels[i].id == *e.level &&
          quelmar::place_family_instance(*document, {id, {1, 1, 0}, 0}))
        sample.emplace(id, i);
    if (sample) break;
  }
  ASSERT_TRUE(sample);
  const Element source = *app.model->element(sample->first);
  app.selection = {sample->first};
  app.execute_command(Command::of(CommandId::CreateSimilar));
  EXPECT_EQ(app.command_state.tool.kind, ToolKind::PlaceInstance);
  EXPECT_EQ(app.status,
            tr_format("Создать аналог (CS): «{0}».", app.model->element_display_name(source)));

  // Space turns what is placed next by quarters, modulo a whole turn.
  for (int quarter = 0; quarter < 5; ++quarter) app.turn_next_placement();
  EXPECT_EQ(app.command_state.tool_options.component_rotation_deg, 90);
  EXPECT_EQ(app.status, "Поворот при размещении: 90°");
  const std::size_t count = app.model->elements.size();
  const std::array<double, 2> point{(*source.insert)[0] * 304.8 + 3000,
                                    (*source.insert)[1] * 304.8};
  app.place_component_click(sample->second, point);
  EXPECT_EQ(app.status,
            tr_format("Размещён экземпляр «{0}».", app.model->element_display_name(source)));
  ASSERT_EQ(app.selection.size(), 1u);
  const ElementId placed = *app.selection.begin();
  ASSERT_TRUE(app.model->element(placed));
  EXPECT_NEAR((*app.model->element(placed)->insert)[0] * 304.8, point[0], 1e-6);
  EXPECT_EQ(app.model->element(placed)->type_id, source.type_id);
  const double turned = (*app.model->element(placed)->insert)[3] - (*source.insert)[3];
  EXPECT_NEAR(std::remainder(turned - std::numbers::pi / 2, 2 * std::numbers::pi), 0, 1e-9);
  EXPECT_TRUE(app.scene->elements.contains(placed)) << "the views show it";
  EXPECT_EQ(app.command_state.tool.kind, ToolKind::PlaceInstance)
      << "the tool stays for the next click";
  app.undo_or_redo(false);
  EXPECT_FALSE(app.model->element(placed));
  EXPECT_EQ(app.model->elements.size(), count);
  app.undo_or_redo(true);
  EXPECT_TRUE(app.model->element(placed));
}

// A headless frame for the context menu host.
struct HeadlessFrame {
  HeadlessFrame() {
    ImGui::CreateContext();
    ImGuiIO& io = ImGui::GetIO();
    io.IniFilename = nullptr;
    io.DisplaySize = ImVec2(1500, 920);
    io.DeltaTime = 1.0f / 60;
    io.KeyMap[ImGuiKey_Escape] = 301;
    unsigned char* pixels = nullptr;
    int w = 0, h = 0;
    io.Fonts->GetTexDataAsRGBA32(&pixels, &w, &h);
  }
  ~HeadlessFrame() { ImGui::DestroyContext(); }
  template <typename F>
  void frame(ImVec2 mouse, bool down, bool escape, F&& body) {
    ImGuiIO& io = ImGui::GetIO();
    io.MousePos = mouse;
    io.MouseDown[0] = down;
    io.KeysDown[301] = escape;
    ImGui::NewFrame();
    body();
    ImGui::Render();
  }
};

TEST(ContextMenuTest, OpensAtThePointerClosesOnEscapeAndOnAClickOutside) {
  TempDir dir;
  App app = make_app(dir.path);
  app.adopt_loaded_model(fake_model("m"));
  HeadlessFrame ui;
  // A secondary click near the bottom right corner: the menu keeps its room.
  ui.frame({1490, 910}, false, false, [&] {
    open_viewport_context_menu(app, true, std::nullopt);
    app.command_state.context_menu_just_opened = true;
    viewport_context_menu_ui(app);
  });
  ASSERT_TRUE(app.command_state.context_menu);
  EXPECT_EQ(app.command_state.context_menu->screen_pos[0], 1490);
  EXPECT_TRUE(app.command_state.context_menu->in_3d);
  ui.frame({1490, 910}, false, false, [&] { viewport_context_menu_ui(app); });
  ImGuiWindow* menu = ImGui::FindWindowByName("dorvek_viewport_ctx_menu");
  ASSERT_NE(menu, nullptr);
  EXPECT_LE(menu->Pos.x, 1500 - 255);
  EXPECT_LE(menu->Pos.y, 920 - 340);
  ASSERT_TRUE(app.command_state.context_menu);
  // Escape closes it and runs nothing.
  const std::string status = app.status;
  ui.frame({1490, 910}, false, true, [&] { viewport_context_menu_ui(app); });
  EXPECT_FALSE(app.command_state.context_menu);
  EXPECT_EQ(app.status, status);
  // A press outside closes it too; one within 4 points of its edge does not.
  ui.frame({1490, 910}, false, false, [&] {
    open_viewport_context_menu(app, true, std::nullopt);
    viewport_context_menu_ui(app);
  });
  ui.frame({1490, 910}, false, false, [&] { viewport_context_menu_ui(app); });
  const ImVec2 pos = menu->Pos;
  ui.frame({pos.x - 3, pos.y + 10}, true, false, [&] { viewport_context_menu_ui(app); });
  EXPECT_TRUE(app.command_state.context_menu);
  ui.frame({pos.x - 3, pos.y + 10}, false, false, [&] { viewport_context_menu_ui(app); });
  ui.frame({10, 10}, true, false, [&] { viewport_context_menu_ui(app); });
  EXPECT_FALSE(app.command_state.context_menu);
}

// Escape answers the frame it went down in alone: held past the toolkit's
// repeat delay (a loaded machine's frames, a slow hand), it must not clear
// the selection the context menu it closed was opened on. A second press
// clears it.
TEST(EscapeTest, AHeldEscapeAnswersOnlyItsFirstFrame) {
  struct Case {
    const char* what;
    bool menu_open;
    bool selection_after_hold;
  };
  const Case cases[] = {
      {"a context menu closes and the selection stays", true, true},
      {"without a menu the selection is cleared", false, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    TempDir dir;
    App app = make_app(dir.path);
    app.adopt_loaded_model(fake_model("m"));
    app.selection = {1};
    HeadlessFrame ui;
    if (c.menu_open) open_viewport_context_menu(app, true, std::nullopt);
    // Two thirds of a second held, well past the repeat delay.
    for (int i = 0; i < 40; ++i) ui.frame({700, 400}, false, true, [&] { answer_escape(app); });
    EXPECT_FALSE(app.command_state.context_menu);
    EXPECT_EQ(!app.selection.empty(), c.selection_after_hold);
    ui.frame({700, 400}, false, false, [&] { answer_escape(app); });
    ui.frame({700, 400}, false, true, [&] { answer_escape(app); });
    EXPECT_TRUE(app.selection.empty()) << "a second press clears the selection";
  }
}

// With a selection the menu is taller than the 340 points it keeps above
// the bottom edge: opened near the bottom, it moves up once it knows its
// height, so that its last row can still be clicked; and where the window
// is too low even for that, it starts at the top edge.
TEST(ContextMenuTest, ATallMenuOpenedNearTheBottomKeepsItsLastRowInTheWindow) {
  TempDir dir;
  App app = make_app(dir.path);
  app.adopt_loaded_model(fake_model("m"));
  app.selection = {1};
  HeadlessFrame ui;
  ui.frame({700, 900}, false, false, [&] {
    open_viewport_context_menu(app, true, std::nullopt);
    app.command_state.context_menu_just_opened = true;
    viewport_context_menu_ui(app);
  });
  for (int i = 0; i < 3; ++i)
    ui.frame({700, 900}, false, false, [&] { viewport_context_menu_ui(app); });
  ImGuiWindow* menu = ImGui::FindWindowByName("dorvek_viewport_ctx_menu");
  ASSERT_NE(menu, nullptr);
  ASSERT_TRUE(app.command_state.context_menu);
  EXPECT_GT(menu->Size.y, 340);
  EXPECT_LE(menu->Pos.y + menu->Size.y, 920 - 4 + 0.5f);
  EXPECT_GE(menu->Pos.y, 4);

  const std::array<float, 2> low =
      commands::context_menu_position({700, 900}, 0, 0, 1500, 920, 600);
  EXPECT_EQ(low[1], 920 - 604);
  EXPECT_EQ(commands::context_menu_position({700, 900}, 0, 0, 1500, 920, 200)[1], 920 - 340);
  EXPECT_EQ(commands::context_menu_position({700, 900}, 0, 0, 1500, 500, 600)[1], 4);
}

// The MCP page as a user meets it: each copy button puts a configuration an
// agent's client reads on the clipboard and says so, the address copy needs
// a running server, the switch reaches the window's server or says why not,
// and the call log stays short and readable.
TEST(McpPageTest, CopiesConfigurationsSwitchesAndKeepsTheLogShort) {
  TempDir dir;
  App app = make_app(dir.path);
  HeadlessFrame ui;
  std::string clipboard;
  ui.frame({0, 0}, false, false, [&] {
    app.run_mcp_page_action(McpPageAction::CopyStdioToml);
    clipboard = ImGui::GetClipboardText();
  });
  EXPECT_TRUE(clipboard.starts_with("[mcp_servers.dorvek]\n")) << clipboard;
  EXPECT_NE(clipboard.find("--mcp"), std::string::npos) << clipboard;
  EXPECT_EQ(app.home.mcp_copy_message, "Конфиг stdio скопирован в буфер обмена.");
  app.home.mcp_copy_message.reset();
  ui.frame({0, 0}, false, false, [&] {
    app.run_mcp_page_action(McpPageAction::CopyStdioJson);
    clipboard = ImGui::GetClipboardText();
  });
  const auto parsed = json::parse_json_text(clipboard);
  ASSERT_TRUE(parsed.has_value()) << clipboard;
  const json::JsonValue* servers = parsed->find("mcpServers");
  ASSERT_NE(servers, nullptr) << clipboard;
  EXPECT_NE(servers->find("dorvek"), nullptr) << clipboard;
  EXPECT_EQ(app.home.mcp_copy_message, "Конфиг stdio скопирован в буфер обмена.");
  // No server runs: there is no address to copy, and nothing changes.
  app.home.mcp_copy_message.reset();
  ui.frame({0, 0}, false, false, [&] {
    app.run_mcp_page_action(McpPageAction::CopyHttpUrl);
    EXPECT_EQ(clipboard, ImGui::GetClipboardText());
  });
  EXPECT_FALSE(app.home.mcp_copy_message);

  // The switch: said to be missing without the bridge, else handed to it.
  app.run_mcp_page_action(McpPageAction::SwitchServer);
  EXPECT_EQ(app.status, "В этом окне MCP-сервер не запускается.");
  int switched = 0;
  app.context.switch_mcp_server = [&](App&) { ++switched; };
  app.run_mcp_page_action(McpPageAction::SwitchServer);
  EXPECT_EQ(switched, 1);

  // The log keeps the newest calls; a result is one line of at most 160
  // bytes, cut between characters.
  for (int i = 0; i < 250; ++i)
    app.record_mcp_call("dorvek_status", true, 1, "call " + std::to_string(i));
  ASSERT_EQ(app.mcp.call_log.size(), App::kMcpCallLogSize);
  EXPECT_EQ(app.mcp.call_log.front().result, "call 50");
  EXPECT_EQ(app.mcp.call_log.back().result, "call 249");
  std::string cyrillic;
  for (int i = 0; i < 120; ++i) cyrillic += "ж";
  app.record_mcp_call("dorvek_x", false, 3, "first line\nsecond");
  app.record_mcp_call("dorvek_y", false, 3, "a" + cyrillic);
  EXPECT_EQ(app.mcp.call_log[app.mcp.call_log.size() - 2].result, "first line");
  const std::string& cut = app.mcp.call_log.back().result;
  EXPECT_TRUE(cut.ends_with("…")) << cut;
  EXPECT_LE(cut.size(), 160u + std::string_view("…").size());
  EXPECT_TRUE(quelmar::is_valid_utf8(cut));

  // The page draws with the tools and the log, at any width.
  app.context.live_tool_names = [] {
    return std::vector<std::string>{"dorvek_status", "dorvek_list_levels"};
  };
  for (const float width : {900.0f, 120.0f})
    ui.frame({0, 0}, false, false, [&] {
      ImGui::SetNextWindowSize({width, 600});
      ImGui::Begin("mcp page test");
      mcp_page_ui(app);
      ImGui::End();
    });
}

// Each configuration the page copies while the window's server runs, read
// by outside readers as an agent's client reads it (Python's json and
// tomllib): the stdio forms name this program with "--mcp" and pin the
// window's port and instance, both forms agree, and the address form's URL
// answers an "initialize" sent with that instance.
TEST(McpPageTest, CopiedConfigurationsReadByOutsideReadersReachTheServer) {
  if (std::system("python3 -c 'import tomllib' 2>/dev/null") != 0)
    GTEST_SKIP() << "no python3 with tomllib";
  TempDir dir;
  App app = make_app(dir.path);
  mcp::DesktopServerOptions options;
  options.data_dir = dir.path / "mcp";
  auto server = mcp::start_desktop_mcp_server(0, nullptr, false, options);
  ASSERT_TRUE(server) << server.error();
  app.mcp.server.reset(new mcp::McpServerHandle(std::move(*server)));
  HeadlessFrame ui;
  struct Copy {
    McpPageAction action;
    const char* file;
    const char* message;
  };
  const Copy copies[] = {
      {McpPageAction::CopyStdioToml, "stdio.toml", "Конфиг stdio скопирован в буфер обмена."},
      {McpPageAction::CopyStdioJson, "stdio.json", "Конфиг stdio скопирован в буфер обмена."},
      {McpPageAction::CopyHttpUrl, "url.json", "Конфиг HTTP URL скопирован в буфер обмена."},
  };
  for (const Copy& copy : copies) {
    app.home.mcp_copy_message.reset();
    std::string clipboard;
    ui.frame({0, 0}, false, false, [&] {
      ImGui::SetClipboardText("");
      app.run_mcp_page_action(copy.action);
      clipboard = ImGui::GetClipboardText();
    });
    EXPECT_EQ(app.home.mcp_copy_message, copy.message) << copy.file;
    std::ofstream(dir.path / copy.file, std::ios::binary) << clipboard;
  }
  const std::filesystem::path check = dir.path / "check.py";
  std::ofstream(check) << R"PY(import json, sys, tomllib, urllib.request
folder = sys.argv[1]
toml = tomllib.loads(open(folder + "/stdio.toml", encoding="utf-8").read())["mcp_servers"]["dorvek"]
stdio = json.loads(open(folder + "/stdio.json", encoding="utf-8").read())["mcpServers"]["dorvek"]
url = json.loads(open(folder + "/url.json", encoding="utf-8").read())["mcpServers"]["dorvek"]
assert toml == stdio, (toml, stdio)
assert stdio["args"] == ["--mcp"] and stdio["command"], stdio
env = stdio["env"]
assert env["DORVEK_MCP_MODE"] == "live", env
# The URL form carries the window's key itself: a client given only this
# entry must be answered.
assert sorted(url) == ["headers", "url"] and url["url"].endswith(":" + env["DORVEK_MCP_PORT"] + "/mcp"), url
assert url["headers"] == {"X-DORVEK-Instance": env["DORVEK_MCP_INSTANCE"]}, url
body = json.dumps({"jsonrpc": "2.0", "id": 1, "method": "initialize", "params": {
    "protocolVersion": "2025-06-18", "capabilities": {},
    "clientInfo": {"name": "config-check", "version": "1"}}}).encode()
request = urllib.request.Request(url["url"], data=body, method="POST", headers=dict({
    "Content-Type": "application/json", "Accept": "application/json, text/event-stream"},
    **url["headers"]))
with urllib.request.urlopen(request, timeout=20) as answer:
    text = answer.read().decode()
reply = json.loads(text[text.index("{"):text.rindex("}") + 1])
assert reply["id"] == 1 and reply["result"]["protocolVersion"], reply
print("configurations read, initialize answered:", reply["result"]["serverInfo"]["name"])
)PY";
  const std::string command = "python3 " + check.string() + " " + dir.path.string() + " > " +
                              (dir.path / "check.log").string() + " 2>&1";
  const int code = std::system(command.c_str());
  std::ifstream log(dir.path / "check.log");
  const std::string said((std::istreambuf_iterator<char>(log)), {});
  EXPECT_EQ(code, 0) << said;
  EXPECT_NE(said.find("initialize answered"), std::string::npos) << said;
}

}  // namespace
}  // namespace dorvek

namespace dorvek {
namespace {

// The start screen's "open a point cloud" item, clicked as a user clicks it
// (the pointer swept down the side panel until the item takes the press):
// the window opens the point-cloud dialog, as the ribbon's command does, and
// asks for no .rvt file.
TEST(StartScreenTest, OpeningAPointCloudAsksForACloudFile) {
  TempDir dir;
  App app = make_app(dir.path);
  auto dialogs = std::make_shared<HeadlessFileDialogs>();
  app.file_dialogs = dialogs;
  HeadlessFrame ui;
  const PanelRect side{{0, 0}, {260, 920}};
  bool clicked = false;
  for (float y = 4; y < side.max.y && !clicked; y += 4) {
    app.status.clear();
    for (const bool down : {false, true, false}) {
      HomeRequests requests;
      ui.frame({60, y}, down, false, [&] { home_sidebar_ui(app, requests, side); });
      clicked |= requests.open_cloud;
    }
    // The families' dialog on the way closes before the scan goes on: two
    // dialogs are never open at once.
    const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(30);
    while (app.document.model_file_pick && std::chrono::steady_clock::now() < until) {
      app.poll_jobs();
      std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
  }
  ASSERT_TRUE(clicked) << "no point-cloud item in the side panel";
  EXPECT_TRUE(app.cloud_panel->file_pick) << "the cloud dialog did not open";
  const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(30);
  // The scan down the panel passed the families' "Открыть…" first, whose
  // dialog asks for families only.
  while (app.cloud_panel->file_pick && std::chrono::steady_clock::now() < until) {
    app.poll_jobs();
    std::this_thread::sleep_for(std::chrono::milliseconds(2));
  }
  // (Each of the scan's taps on that item asked once.)
  ASSERT_GE(dialogs->shown().size(), 2u);
  const FileDialogRequest families{{{"Семейства Revit", {"rfa", "rft"}}}, std::nullopt};
  for (std::size_t i = 0; i + 1 < dialogs->shown().size(); ++i)
    EXPECT_EQ(dialogs->shown()[i].request, families) << i;
  EXPECT_EQ(dialogs->shown().back().request, point_cloud_file_request()) << "not the .rvt dialog";
  EXPECT_EQ(app.status.find(".rvt"), std::string::npos) << app.status;
}

// A new project from the start screen: "Создать…" opens the new-project
// window; a blank project of 2023 or 2026 comes from the built-in template,
// named in the model and in its project information, and another year is
// refused with the reason (as an agent's dorvek_new_project is); a template
// of the chosen year becomes an unnamed project of the typed name, written
// into its project information, its own file untouched, and one of another
// year is left open as it is, with why.
// The start card's buttons as a finger meets them, top to bottom down the
// card's left half: the open button asks for a model, the create button
// opens the new-project window, and the first quick-create button makes a
// blank Revit 2026 project named after its year and opens it.
TEST(StartScreenTest, TheStartCardOpensCreatesAndQuickCreatesNewestFirst) {
  TempDir dir;
  App app = make_app(dir.path);
  auto dialogs = std::make_shared<HeadlessFileDialogs>();
  app.file_dialogs = dialogs;
  HeadlessFrame ui;
  const PanelRect area{{0, 0}, {900, 700}};
  for (float y = 4; y < area.max.y && !app.model; y += 4) {
    for (const bool down : {false, true, false})
      ui.frame({450 - 60, y}, down, false, [&] { start_card_ui(app, area); });
    app.poll_jobs();
  }
  ASSERT_TRUE(app.model) << "no quick-create button on the card";
  EXPECT_EQ(app.model->rvt_version, 2026u);
  EXPECT_EQ(app.model->name, "Новый проект 2026");
  EXPECT_FALSE(app.model->path);
  EXPECT_EQ(app.status, "Создан чистый проект «Новый проект 2026», Revit 2026.");
  EXPECT_TRUE(app.dialogs.new_project_dialog_open) << "the create button is above the row";
  const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(30);
  while (app.document.model_file_pick && std::chrono::steady_clock::now() < until) {
    app.poll_jobs();
    std::this_thread::sleep_for(std::chrono::milliseconds(2));
  }
  // Each tap on the open button asked for a model (the scan taps it more
  // than once), and nothing else asked for a file.
  ASSERT_FALSE(dialogs->shown().empty()) << "the open button is at the top";
  for (const auto& shown : dialogs->shown()) EXPECT_EQ(shown.request, model_file_request());
}

TEST(NewProjectTest, TheStartScreenOpensTheWindowAndATemplateBecomesTheProject) {
  TempDir dir;
  App app = make_app(dir.path);
  auto dialogs = std::make_shared<HeadlessFileDialogs>();
  app.file_dialogs = dialogs;
  HeadlessFrame ui;
  const PanelRect side{{0, 0}, {260, 920}};
  for (float y = 4; y < side.max.y && !app.dialogs.new_project_dialog_open; y += 4) {
    for (const bool down : {false, true, false}) {
      HomeRequests requests;
      ui.frame({60, y}, down, false, [&] { home_sidebar_ui(app, requests, side); });
    }
  }
  ASSERT_TRUE(app.dialogs.new_project_dialog_open) << "no create item on the start screen";
  // The window shows (and stays) while nothing is chosen.
  ui.frame({-1, -1}, false, false, [&] { new_project_window_ui(app); });
  EXPECT_TRUE(app.dialogs.new_project_dialog_open);

  const std::optional<std::string> blank = app.create_blank_project("Офис", 2024);
  ASSERT_TRUE(blank);
  EXPECT_EQ(*blank,
            "Для Revit 2024 нет встроенного пустого шаблона — выберите свой базовый файл .rvt "
            "версии 2024.");
  EXPECT_FALSE(app.model);
  for (const std::uint32_t year : {2023u, 2026u}) {
    SCOPED_TRACE(year);
    app.model.reset();
    const std::optional<std::string> made = app.create_blank_project("Офис", year);
    ASSERT_FALSE(made) << *made;
    ASSERT_TRUE(app.model);
    EXPECT_FALSE(app.model->path) << "the first save must ask for a name";
    EXPECT_EQ(app.model->name, "Офис");
    EXPECT_EQ(app.model->rvt_version, year);
    ASSERT_TRUE(app.model->project_info);
    EXPECT_EQ(app.model->project_info->name, "Офис");
    EXPECT_EQ(app.status, "Создан проект «Офис», Revit " + std::to_string(year) + ".");
  }

  struct Case {
    const char* name;
    std::optional<std::uint32_t> year;
    bool becomes_project;
  };
  const fs::path template_path = quelmar::corpus::corpus_file(kSmallProject);
  for (const Case c : {Case{"other year", 2023u, false}, Case{"its year", 2019u, true},
                       Case{"any year", std::nullopt, true}}) {
    SCOPED_TRACE(c.name);
    app.model.reset();
    app.dialogs.report_window.reset();
    dialogs->answer_next(template_path);
    app.new_project_from_template("Офис", c.year);
    const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(30);
    while ((app.document.template_file_pick || app.document.model_load.active()) &&
           std::chrono::steady_clock::now() < until) {
      app.poll_jobs();
      std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
    ASSERT_TRUE(app.model);
    EXPECT_FALSE(app.dialogs.pending_new_project);
    if (c.becomes_project) {
      EXPECT_FALSE(app.model->path) << "the first save must ask for a name";
      EXPECT_EQ(app.model->name, "Офис");
      ASSERT_TRUE(app.model->project_info);
      EXPECT_EQ(app.model->project_info->name, "Офис") << "the file keeps the template's name";
      EXPECT_EQ(app.status,
                "Создан проект «Офис» из шаблона «2019_walls-tutorial.rvt», Revit 2019.");
      EXPECT_FALSE(app.dialogs.report_window);
    } else {
      EXPECT_EQ(app.model->path, template_path);
      ASSERT_TRUE(app.dialogs.report_window);
      EXPECT_EQ(app.dialogs.report_window->title, "Не удалось создать проект");
      EXPECT_NE(app.dialogs.report_window->text.find("Revit 2019, а выбран Revit 2023"),
                std::string::npos)
          << app.dialogs.report_window->text;
    }
  }
  EXPECT_EQ(dialogs->shown().size(), 3u);
}

// An open that removed what a killed save had left beside the project says
// so on the status line, naming the files: the folder changed under the user.
TEST(AdoptModelTest, TheStatusNamesTheTemporaryFilesTheOpenRemoved) {
  TempDir dir;
  App app = make_app(dir.path);
  auto made = Model::new_project("Офис", 2026);
  ASSERT_TRUE(made) << made.error();
  app.adopt_loaded_model(LoadedModelPtr(
      new LoadedModel{std::move(made->first),
                      made->second,
                      {dir.path / "house.rvt.tmp1a2b", dir.path / "house.rvt.tmp3c4d"},
                      {}}));
  EXPECT_NE(app.status.find("Удалены временные файлы прерванного сохранения: house.rvt.tmp1a2b, "
                            "house.rvt.tmp3c4d."),
            std::string::npos)
      << app.status;
  auto plain = Model::new_project("Офис", 2026);
  ASSERT_TRUE(plain);
  app.adopt_loaded_model(
      LoadedModelPtr(new LoadedModel{std::move(plain->first), plain->second, {}, {}}));
  EXPECT_EQ(app.status.find("Удалены"), std::string::npos) << app.status;
}

}  // namespace
}  // namespace dorvek

namespace dorvek {
namespace {

// A report a command leaves is a window of its own: "О модели" shows the
// counts under the model's name, and its ОК (or the title bar's close)
// takes the report away.
TEST(ReportWindowTest, TheModelSummaryShowsUntilClosed) {
  TempDir dir;
  App app = make_app(dir.path);
  app.adopt_loaded_model(fake_model("m"));
  app.execute_command(commands::Command::of(commands::CommandId::ModelSummary));
  ASSERT_TRUE(app.dialogs.report_window);
  HeadlessFrame ui;
  ui.frame({-1, -1}, false, false, [&] { notices_ui(app); });
  ui.frame({-1, -1}, false, false, [&] { notices_ui(app); });
  ImGuiWindow* shown =
      ImGui::FindWindowByName((app.dialogs.report_window->title + "###report_window").c_str());
  ASSERT_NE(shown, nullptr);
  EXPECT_TRUE(shown->Active);
  EXPECT_NE(app.dialogs.report_window->text.find("Элементов:"), std::string::npos);
  // Pressing ОК: its place is found by walking the window's lower half.
  for (float y = shown->Pos.y; y < shown->Pos.y + shown->Size.y && app.dialogs.report_window;
       y += 4)
    for (const bool down : {false, true, false})
      ui.frame({shown->Pos.x + 40, y}, down, false, [&] { notices_ui(app); });
  EXPECT_FALSE(app.dialogs.report_window) << "ОК did not close the report";
}

// "Закрыть" lets the document go and shows the home screen; a saved
// document goes at once, and the next model opens into a clean window.
TEST(CloseDocumentTest, ASavedDocumentClosesToTheHomeScreen) {
  TempDir dir;
  App app = make_app(dir.path);
  app.adopt_loaded_model(fake_model("дом", {{"Уровень 1", 0.0}, {"Уровень 2", 3.0}}));
  app.selection = {1, 2};
  app.views->per_view_display[*app.active_view()].hidden = {5};
  request_close_document(app);
  EXPECT_FALSE(app.model);
  EXPECT_FALSE(app.scene);
  EXPECT_TRUE(app.home.visible);
  EXPECT_TRUE(app.views->view_tabs.empty());
  EXPECT_FALSE(app.active_view());
  EXPECT_TRUE(app.selection.empty());
  EXPECT_TRUE(app.views->per_view_display.empty());
  EXPECT_TRUE(app.sheets.empty());
  EXPECT_TRUE(app.views->elevation_views.empty());
  EXPECT_EQ(app.status, "Модель «дом» закрыта.");
  // Without a model it does nothing; the next model opens as into a new window.
  request_close_document(app);
  EXPECT_FALSE(app.dialogs.close_unsaved_prompt);
  app.adopt_loaded_model(fake_model("офис", {{"Этаж 1", 0.0}}));
  ASSERT_TRUE(app.model);
  EXPECT_FALSE(app.home.visible);
  EXPECT_EQ(app.views->view_tabs.size(), 2u);
  EXPECT_TRUE(app.open_document_is_saved());
}

// Unsaved work asks first: Escape keeps the document as it is, "Закрыть без
// сохранения" lets it go.
TEST(CloseDocumentTest, UnsavedChangesAskBeforeTheDocumentGoes) {
  TempDir dir;
  App app = make_app(dir.path);
  app.adopt_loaded_model(fake_model("дом", {{"Уровень 1", 0.0}}));
  // A print sheet no save writes counts as unsaved work.
  app.sheets.push_back({"А-102", "План", "DORVEK 2026", 0, 100});
  ASSERT_FALSE(app.open_document_is_saved());
  HeadlessFrame ui;
  request_close_document(app);
  ASSERT_TRUE(app.model);
  ASSERT_TRUE(app.dialogs.close_unsaved_prompt);
  ui.frame({-1, -1}, false, false, [&] { notices_ui(app); });
  ui.frame({-1, -1}, false, true, [&] { notices_ui(app); });
  EXPECT_FALSE(app.dialogs.close_unsaved_prompt);
  EXPECT_TRUE(app.model) << "Escape closed the document";
  EXPECT_EQ(app.sheets.size(), 2u);

  request_close_document(app);
  ui.frame({-1, -1}, false, false, [&] { notices_ui(app); });
  ui.frame({-1, -1}, false, false, [&] { notices_ui(app); });
  ImGuiWindow* prompt = ImGui::FindWindowByName("Закрыть без сохранения?###close_unsaved");
  ASSERT_NE(prompt, nullptr);
  // The first button of its last row, pressed where a hand finds it.
  const float x = prompt->Pos.x + 30;
  for (float y = prompt->Pos.y; y < prompt->Pos.y + prompt->Size.y && app.model; y += 3)
    for (const bool down : {false, true, false})
      ui.frame({x, y}, down, false, [&] { notices_ui(app); });
  EXPECT_FALSE(app.model) << "«Закрыть без сохранения» did not close the document";
  EXPECT_TRUE(app.home.visible);
  EXPECT_FALSE(app.dialogs.close_unsaved_prompt);
}

}  // namespace
}  // namespace dorvek
