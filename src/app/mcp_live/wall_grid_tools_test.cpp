// The wall-to-grid lock tools as an agent calls them in the window: the
// document check first, then the arguments in order, then the model's own
// refusals; a lock is one undo step, and on a real project it is written by
// the native save and read back.

#include <gtest/gtest.h>

#include "quelmar/base/file_bytes.hpp"
#include "quelmar/base/file_change_test_support.hpp"
#include "quelmar/corpus/corpus.hpp"
#include "quelmar/direct_shape/written_file_checks.hpp"
#include "src/app/mcp_live/live_bridge_test_support.hpp"
#include "src/app/mcp_live/live_state.hpp"
#include "src/i18n/language.hpp"
#include "src/model/edits/model_history.hpp"
#include "src/model/save/save_native.hpp"
#include "src/model/wall_grid_edits.hpp"
#include "src/model/wall_grid_test_support.hpp"

namespace dorvek {
namespace {

using test::parse;

class LiveWallGrid : public test::LiveBridge {
 protected:
  // A wall along x at y = 0, 0.5 ft thick; grid "A" parallel to it 2 ft
  // below, grid "B" across it, and two grids named "C".
  void open_grid_model(quelmar::SharedBytes source = {}) {
    Model model;
    model.source = std::move(source);
    model.name = "Оси";
    model.levels = {{0, "Уровень 1", 0.0}};
    Element wall = test::element(3, "IFCWALL");
    wall.level = 0;
    wall.wall_line = WallLine{{0, 0, 0}, {10, 0, 0}, 10, 0.5};
    model.elements[3] = wall;
    model.elements[4] = test::element(4, "IFCSLAB");
    model.wall_grid.grids = {{11, GridRecord{"A", {0, -2}, {10, -2}, 0, 10}},
                             {12, GridRecord{"B", {5, -5}, {5, 5}, 0, 10}},
                             {13, GridRecord{"C", {0, 3}, {10, 3}, 0, 10}},
                             {14, GridRecord{"C", {0, 4}, {10, 4}, 0, 10}}};
    model.grids = {GridLine{0, {0, -609.6}, {3048, -609.6}, "A"}};
    model.native_grid_count = 1;
    test::make_walls_lockable(model, {3});
    app.adopt_loaded_model(LoadedModelPtr(new LoadedModel{std::move(model), {}, {}, {}}));
    app.home.visible = false;
  }
  std::string guard() {
    ReviewStore* store = review_store_mut(app).value();
    return R"("model_id":")" + store->model_id() + R"(","document_token":")" +
           store->document_token + R"(","expected_model_revision":)" +
           std::to_string(app.model->revision);
  }
  std::string with_guard(std::string_view members) {
    return "{" + guard() + (members.empty() ? "" : ",") + std::string(members) + "}";
  }
};

TEST_F(LiveWallGrid, TheDocumentCheckComesBeforeEveryArgument) {
  for (std::string_view tool : {"dorvek_inspect_wall_grid", "dorvek_set_wall_grid_lock",
                                "dorvek_clear_wall_grid_lock", "dorvek_move_locked_grid"})
    EXPECT_EQ(error_text(tool, R"({"wall_id":0})"), "Open a model first.") << tool;
  open_grid_model();
  const std::string stale = R"({"model_id":"x","document_token":"y","expected_model_revision":1})";
  EXPECT_EQ(error_text("dorvek_inspect_wall_grid", stale),
            "The document or revision changed. Read dorvek_list_issues and verify the intended "
            "operation again.");
}

TEST_F(LiveWallGrid, ArgumentsAreReadInOrderWithTheirOwnTexts) {
  open_grid_model();
  struct Case {
    std::string_view tool, members, error;
  };
  const Case cases[] = {
      {"dorvek_inspect_wall_grid", R"("wall_id":0)", "Expected a positive native wall_id."},
      {"dorvek_inspect_wall_grid", R"("wall_id":-5)", "Expected a positive native wall_id."},
      {"dorvek_inspect_wall_grid", R"("wall_id":12.0)", "Expected a positive native wall_id."},
      {"dorvek_inspect_wall_grid", R"("wall_id":4)", "Wall not found in the open model."},
      {"dorvek_inspect_wall_grid", R"("wall_id":99)", "Wall not found in the open model."},
      {"dorvek_inspect_wall_grid", R"("wall_id":3,"grid":null)", "Expected the grid name."},
      {"dorvek_inspect_wall_grid", R"("wall_id":3,"grid":"B")",
       "Стена и ось должны быть параллельны."},
      {"dorvek_inspect_wall_grid", R"("wall_id":3,"grid":"C")",
       "В проекте несколько осей с таким именем."},
      {"dorvek_inspect_wall_grid", R"("wall_id":3,"grid":"Z")",
       "Нужна прямая ось уже сохранённого RVT."},
      {"dorvek_set_wall_grid_lock", R"("wall_id":3,"face":0)", "Face must be -1 or 1."},
      {"dorvek_set_wall_grid_lock", R"("wall_id":3,"face":2)", "Face must be -1 or 1."},
      {"dorvek_set_wall_grid_lock", R"("wall_id":3,"face":1.0)", "Face must be -1 or 1."},
      {"dorvek_set_wall_grid_lock", R"("wall_id":3,"face":"1")", "Face must be -1 or 1."},
      {"dorvek_set_wall_grid_lock", R"("wall_id":3,"face":1,"offset_mm":"10")",
       "Expected a finite offset_mm in millimetres."},
      {"dorvek_set_wall_grid_lock", R"("wall_id":3,"face":1,"offset_mm":0,"grid":"  ")",
       "Expected the grid name."},
      {"dorvek_clear_wall_grid_lock", R"("wall_id":3)", "У стены нет привязки DORVEK."},
      {"dorvek_move_locked_grid", R"("delta_mm":5)", "Expected the grid name."},
      {"dorvek_move_locked_grid", R"("grid":"A")", "Expected a finite delta_mm in millimetres."},
      {"dorvek_move_locked_grid", R"("grid":"A","delta_mm":5)", "У этой оси нет привязанных стен."},
  };
  const std::uint64_t revision = app.model->revision;
  for (const Case& c : cases)
    EXPECT_EQ(error_text(c.tool, with_guard(c.members)), c.error) << c.tool << " " << c.members;
  EXPECT_EQ(app.model->revision, revision);
  EXPECT_TRUE(app.model->wall_grid.locks.empty());
}

TEST_F(LiveWallGrid, InspectionMeasuresBothFacesAgainstEveryParallelGrid) {
  open_grid_model();
  // The axis is 609.6 mm on the positive side of "A", the faces 76.2 mm
  // either side of it; "B" crosses the wall and "C" is not one grid.
  const std::string all = ok_text("dorvek_inspect_wall_grid", with_guard(R"("wall_id":3)"));
  EXPECT_NE(all.find(R"("lock":null)"), std::string::npos) << all;
  EXPECT_NE(all.find(R"("pairs":[{"grid":"A","minus_face_offset_mm":533.4)"), std::string::npos)
      << all;
  EXPECT_NE(all.find(R"("plus_face_offset_mm":685.8)"), std::string::npos) << all;
  EXPECT_NE(all.find(R"("positive_normal_xy":[0.0,1.0]}])"), std::string::npos) << all;
  EXPECT_EQ(all.find(R"("grid":"B")"), std::string::npos) << all;
  EXPECT_EQ(all.find(R"("grid":"C")"), std::string::npos) << all;
}

TEST_F(LiveWallGrid, NoParallelGridNoMoveAndAWholeNumberOffsetAreAnswersNotErrors) {
  open_grid_model();
  const std::uint64_t revision = app.model->revision;
  // A grid move of nothing is done at once, and names the same revision.
  const std::string still =
      ok_text("dorvek_move_locked_grid", with_guard(R"("grid":"A","delta_mm":0)"));
  EXPECT_NE(still.find(R"("model_revision":)" + std::to_string(revision) + "}"), std::string::npos)
      << still;
  EXPECT_EQ(app.model->revision, revision);
  // An offset given as a whole number is a number of millimetres like any.
  const std::string locked = ok_text(
      "dorvek_set_wall_grid_lock", with_guard(R"("wall_id":3,"face":1,"offset_mm":12,"grid":"A")"));
  ASSERT_TRUE(locked.starts_with("{")) << locked;
  EXPECT_EQ(app.model->wall_grid.locks.at(3).offset_mm, 12);
  ASSERT_TRUE(ok_text("dorvek_undo", with_guard("")).starts_with("{"));
  // With the level above every grid no grid pairs with the wall: an empty
  // list, not an error.
  app.model->levels[0].elevation = 20;
  const std::string none = ok_text("dorvek_inspect_wall_grid", with_guard(R"("wall_id":3)"));
  EXPECT_NE(none.find(R"("pairs":[])"), std::string::npos) << none;
  EXPECT_EQ(error_text("dorvek_inspect_wall_grid", with_guard(R"("wall_id":3,"grid":"A")")),
            "Ось не проходит через уровень стены.");
}

TEST_F(LiveWallGrid, ALockIsOneUndoStepThatTheNextCallMustName) {
  open_grid_model();
  const std::uint64_t before = app.model->revision;
  const std::string locked =
      ok_text("dorvek_set_wall_grid_lock",
              with_guard(R"("wall_id":3,"face":1,"offset_mm":685.8,"grid":"A")"));
  ASSERT_TRUE(locked.starts_with("{")) << locked;
  EXPECT_NE(locked.find(R"("face":1,"grid":"A")"), std::string::npos) << locked;
  ASSERT_GT(app.model->revision, before);
  EXPECT_NE(locked.find(R"("model_revision":)" + std::to_string(app.model->revision)),
            std::string::npos)
      << locked;
  const WallGridLock lock = app.model->wall_grid.locks.at(3);
  EXPECT_EQ(lock.grid_id, 11);
  EXPECT_EQ(lock.offset_mm, 685.8);
  // The lock shows in the inspection, and keeps the wall from moving.
  EXPECT_NE(ok_text("dorvek_inspect_wall_grid", with_guard(R"("wall_id":3,"grid":"A")"))
                .find(R"("lock":{"face":1,"grid":"A","offset_mm":685.8})"),
            std::string::npos);
  EXPECT_FALSE(app.model->apply_edit(edit::Move{3, 0, 1, 0}));
  // The old revision no longer passes; undo takes the lock away, redo back.
  const std::string stale = R"("model_id":")" + review_store_mut(app).value()->model_id() +
                            R"(","document_token":")" +
                            review_store_mut(app).value()->document_token +
                            R"(","expected_model_revision":)" + std::to_string(before);
  EXPECT_EQ(error_text("dorvek_clear_wall_grid_lock", "{" + stale + R"(,"wall_id":3})"),
            "The document or revision changed. Read dorvek_list_issues and verify the intended "
            "operation again.");
  ASSERT_TRUE(ok_text("dorvek_undo", with_guard("")).starts_with("{"));
  EXPECT_TRUE(app.model->wall_grid.locks.empty());
  ASSERT_TRUE(ok_text("dorvek_redo", with_guard("")).starts_with("{"));
  EXPECT_EQ(app.model->wall_grid.locks.at(3), lock);
  // Clearing keeps the wall where it is.
  const std::string cleared = ok_text("dorvek_clear_wall_grid_lock", with_guard(R"("wall_id":3)"));
  EXPECT_NE(cleared.find(R"("lock":null)"), std::string::npos) << cleared;
  EXPECT_TRUE(app.model->wall_grid.locks.empty());
  EXPECT_EQ(app.model->element(3)->wall_line->start, (Point3d{0, 0, 0}));
}

// A lock on a model read on demand whose file changed on disk since the
// open is refused as every edit is, with the model's own text, and the
// model keeps no step of it; on the unchanged file the same call locks.
TEST_F(LiveWallGrid, AFileChangedOnDiskRefusesTheLockAndKeepsTheModel) {
  set_current_language(Language::Russian);
  const std::string lock = R"("wall_id":3,"face":1,"offset_mm":685.8,"grid":"A")";
  for (const bool changed : {true, false}) {
    SCOPED_TRACE(changed ? "file changed" : "file unchanged");
    const quelmar::testing::TempFolder folder("live-grid-changed-file");
    const auto path = folder.path / "project.rvt";
    quelmar::testing::write_file(path, std::vector<std::uint8_t>(3 * 4096, 0x11));
    auto source = quelmar::read_file_on_demand(path.native(), 1 << 20);
    ASSERT_TRUE(source) << source.error().display();
    open_grid_model(std::move(*source));
    // The call's guard names the document as opened.
    const std::string call = with_guard(lock);
    if (changed)
      quelmar::testing::overwrite_in_place(path, 4096, std::vector<std::uint8_t>(16, 0x5A));
    const std::uint64_t revision = app.model->revision;
    if (!changed) {
      EXPECT_TRUE(ok_text("dorvek_set_wall_grid_lock", call).starts_with("{"));
      EXPECT_TRUE(app.model->wall_grid.locks.contains(3));
      continue;
    }
    EXPECT_EQ(error_text("dorvek_set_wall_grid_lock", call),
              "Изменение не принято: Файл на диске изменился после открытия. (I/O error: the "
              "file changed since it was opened). Откройте файл снова.");
    EXPECT_EQ(app.model->revision, revision);
    EXPECT_TRUE(app.model->wall_grid.locks.empty());
    EXPECT_TRUE(app.model->history->undo.empty());
    EXPECT_TRUE(app.model->source.reads_on_demand());
  }
}

TEST_F(LiveWallGrid, AGridWhoseWallsCannotMoveStaysWhereItIs) {
  open_grid_model();
  ASSERT_TRUE(ok_text("dorvek_set_wall_grid_lock",
                      with_guard(R"("wall_id":3,"face":-1,"offset_mm":533.4,"grid":"A")"))
                  .starts_with("{"));
  // This model was read from no file: the grid move is refused with the
  // save's reason, grid and wall as they were.
  const std::uint64_t revision = app.model->revision;
  const std::size_t steps = app.model->history->undo.size();
  const std::string moved =
      error_text("dorvek_move_locked_grid", with_guard(R"("grid":"A","delta_mm":100)"));
  EXPECT_EQ(moved,
            "Ось A \u2014 Модель не прочитана из файла Revit: записывать её изменения не во что.");
  EXPECT_EQ(app.model->revision, revision);
  EXPECT_EQ(app.model->history->undo.size(), steps);
  EXPECT_TRUE(app.model->wall_grid.shifts_mm.empty());
  EXPECT_EQ(app.model->grids[0].a, (PlanPoint{0, -609.6}));
  // A lock at another distance moves the wall across by the difference, and
  // one undo takes back both the move and the new lock.
  const WallGridLock first = app.model->wall_grid.locks.at(3);
  ASSERT_TRUE(ok_text("dorvek_set_wall_grid_lock",
                      with_guard(R"("wall_id":3,"face":-1,"offset_mm":733.4,"grid":"A")"))
                  .starts_with("{"));
  EXPECT_EQ(app.model->wall_grid.locks.at(3).offset_mm, 733.4);
  EXPECT_NEAR(app.model->element(3)->wall_line->start[1], 200 / 304.8, 1e-12);
  EXPECT_NEAR(app.model->element(3)->wall_line->end[1], 200 / 304.8, 1e-12);
  EXPECT_EQ(app.model->history->undo.size(), steps + 1);
  ASSERT_TRUE(ok_text("dorvek_undo", with_guard("")).starts_with("{"));
  EXPECT_EQ(app.model->wall_grid.locks.at(3), first);
  EXPECT_EQ(app.model->element(3)->wall_line->start, (Point3d{0, 0, 0}));
}

// Real projects: locks are kept in Revit 2023 and 2026 projects only, so
// every wall of an older project is refused with that reason; in a 2023
// project a lock is written by the native save and read back. No 2023 or
// 2026 project at hand has a free-standing wall parallel to a grid, so the
// lock written there is the state's own, as the save finds it.
TEST(LiveWallGridCorpus, AnOlderProjectTakesNoLockAndA2023SaveKeepsOne) {
  const auto older = quelmar::corpus::corpus_file("2021_LittleHouse.rvt");
  const auto current = quelmar::corpus::corpus_file("2023_Revit_2023.rvt");
  if (!std::filesystem::exists(older) || !std::filesystem::exists(current))
    GTEST_SKIP() << "no corpus";
  // The refusals are compared in Russian; a test earlier in the same
  // process may have left the interface in another language.
  set_current_language(Language::Russian);
  LoadProgress progress;
  auto loaded = load_model_file(progress, older, "LittleHouse.rvt");
  ASSERT_TRUE(loaded) << loaded.error();
  const Model& model = loaded->model;
  ASSERT_FALSE(model.wall_grid.grids.empty());
  std::size_t measured = 0;
  for (const auto& [id, element] : model.elements) {
    if (!element.ifc.starts_with("IFCWALL")) continue;
    for (const auto& [grid_id, grid] : model.wall_grid.grids) {
      const auto faces = inspect_wall_grid(model, id, grid.name, -1);
      ASSERT_FALSE(faces.has_value()) << id << " " << grid.name;
      EXPECT_EQ(faces.error(), "Привязка поддерживается в проектах RVT 2023 и 2026.");
      ++measured;
    }
  }
  EXPECT_GT(measured, 0u);

  auto opened = load_model_file(progress, current, "Revit_2023.rvt");
  ASSERT_TRUE(opened) << opened.error();
  Model& project = opened->model;
  ASSERT_FALSE(project.wall_grid.grids.empty());
  const auto& [grid_id, grid] = project.wall_grid.grids.front();
  const WallGridLock lock{grid_id, grid.name, -1, 533.4};
  project.wall_grid.locks[7001] = lock;
  auto saved = save_native(project);
  ASSERT_TRUE(saved) << saved.error();
  EXPECT_TRUE(saved->unwritable.empty());
  auto reread = Model::from_rvt_source(saved->bytes, "reread.rvt", false);
  ASSERT_TRUE(reread) << reread.error();
  EXPECT_FALSE(reread->first.wall_grid.read_error) << *reread->first.wall_grid.read_error;
  EXPECT_EQ(reread->first.wall_grid.locks, (WallGridLocks{{7001, lock}}));
}

}  // namespace
}  // namespace dorvek
