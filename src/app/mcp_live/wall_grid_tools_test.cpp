// The wall-to-grid lock tools as an agent calls them in the window: the
// document check first, then the arguments in order, then the model's own
// refusals; a lock is one undo step, and on a real project it is written by
// the native save and read back.

#include <gtest/gtest.h>

#include "quelmar/corpus/corpus.hpp"
#include "src/app/mcp_live/live_bridge_test_support.hpp"
#include "src/app/mcp_live/live_state.hpp"
#include "src/model/edits/model_history.hpp"
#include "src/model/save/save_native.hpp"
#include "src/model/wall_grid_edits.hpp"

namespace dorvek {
namespace {

using test::parse;

class LiveWallGrid : public test::LiveBridge {
 protected:
  // A wall along x at y = 0, 0.5 ft thick; grid "A" parallel to it 2 ft
  // below, grid "B" across it, and two grids named "C".
  void open_grid_model() {
    Model model;
    model.name = "Оси";
    model.levels = {{0, "Уровень 1", 0.0}};
    Element wall = test::element(3, "IFCWALL");
    wall.wall_line = WallLine{{0, 0, 0}, {10, 0, 0}, 10, 0.5};
    model.elements[3] = wall;
    model.elements[4] = test::element(4, "IFCSLAB");
    model.wall_grid.grids = {{11, GridRecord{"A", {0, -2}, {10, -2}, 0, 10}},
                             {12, GridRecord{"B", {5, -5}, {5, 5}, 0, 10}},
                             {13, GridRecord{"C", {0, 3}, {10, 3}, 0, 10}},
                             {14, GridRecord{"C", {0, 4}, {10, 4}, 0, 10}}};
    model.grids = {GridLine{0, {0, -609.6}, {3048, -609.6}, "A"}};
    model.native_grid_count = 1;
    app.adopt_loaded_model(LoadedModelPtr(new LoadedModel{std::move(model), {}, {}}));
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
      {"dorvek_inspect_wall_grid", R"("wall_id":3,"grid":"B")", "Стена не параллельна оси."},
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

TEST_F(LiveWallGrid, AGridWhoseWallsCannotMoveStaysWhereItIs) {
  open_grid_model();
  ASSERT_TRUE(ok_text("dorvek_set_wall_grid_lock",
                      with_guard(R"("wall_id":3,"face":-1,"offset_mm":533.4,"grid":"A")"))
                  .starts_with("{"));
  // This hand-made wall has no native record for its axis to be rewritten:
  // the move is refused with the wall edit's reason, grid and wall as they were.
  const std::uint64_t revision = app.model->revision;
  const std::size_t steps = app.model->history->undo.size();
  const std::string moved =
      error_text("dorvek_move_locked_grid", with_guard(R"("grid":"A","delta_mm":100)"));
  EXPECT_FALSE(moved.starts_with("ok")) << moved;
  EXPECT_EQ(app.model->revision, revision);
  EXPECT_EQ(app.model->history->undo.size(), steps);
  EXPECT_TRUE(app.model->wall_grid.shifts_mm.empty());
  EXPECT_EQ(app.model->grids[0].a, (PlanPoint{0, -609.6}));
  // The same for a lock at another distance, which would move the wall.
  EXPECT_FALSE(error_text("dorvek_set_wall_grid_lock",
                          with_guard(R"("wall_id":3,"face":-1,"offset_mm":600,"grid":"A")"))
                   .starts_with("ok"));
  EXPECT_EQ(app.model->wall_grid.locks.at(3).offset_mm, 533.4);
}

// A real project: the lock of a wall to its grid is written by the native
// save and read back from the saved file.
TEST(LiveWallGridCorpus, ALockIsSavedNativelyAndReadsBack) {
  const auto path = quelmar::corpus::corpus_file("2021_LittleHouse.rvt");
  if (!std::filesystem::exists(path)) GTEST_SKIP() << "no corpus";
  LoadProgress progress;
  auto loaded = load_model_file(progress, path, "LittleHouse.rvt");
  ASSERT_TRUE(loaded) << loaded.error();
  Model& model = loaded->model;
  std::optional<std::pair<ElementId, WallGridFaces>> pair;
  for (const auto& [id, element] : model.elements)
    for (const auto& [grid_id, grid] : model.wall_grid.grids)
      if (auto faces = inspect_wall_grid(model, id, grid.name); faces && !pair)
        pair.emplace(id, *faces);
  ASSERT_TRUE(pair) << "no wall parallel to a grid";
  const auto [wall, faces] = *pair;
  ASSERT_TRUE(set_wall_grid_lock(model, wall, faces.grid, -1, faces.minus_face_offset_mm));
  auto saved = save_native(model);
  ASSERT_TRUE(saved) << saved.error();
  EXPECT_TRUE(saved->unwritable.empty());
  auto reread = Model::from_rvt_source(saved->bytes, "reread.rvt", false);
  ASSERT_TRUE(reread) << reread.error();
  const WallGridLocks& locks = reread->first.wall_grid.locks;
  ASSERT_TRUE(locks.contains(wall));
  EXPECT_EQ(locks.at(wall).grid, faces.grid);
  EXPECT_EQ(locks.at(wall).face, -1);
  EXPECT_NEAR(locks.at(wall).offset_mm, faces.minus_face_offset_mm, 1e-6);
  // The saved lock measures the same in the reopened file.
  auto again = inspect_wall_grid(reread->first, wall, faces.grid);
  ASSERT_TRUE(again) << again.error();
  EXPECT_NEAR(again->minus_face_offset_mm, faces.minus_face_offset_mm, 1e-6);
}

}  // namespace
}  // namespace dorvek
