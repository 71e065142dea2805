// The wall-to-grid lock panel as the window drives it: its rows in a
// headless interface, its choices carried out on a small model, and the
// window's life across model changes, other documents and a running save.

#include "src/app/wall_grid_constraints/wall_grid_lock_panel.hpp"

#include <functional>
#include <vector>

#include <gtest/gtest.h>
#include <imgui.h>

#include "src/app/wall_grid_constraints/wall_grid_lock_preview.hpp"
#include "src/app/wall_grid_constraints/wall_grid_lock_rows.hpp"
#include "src/i18n/language.hpp"
#include "src/model/wall_grid_edits.hpp"
#include "src/model/wall_grid_test_support.hpp"

namespace dorvek {
namespace {

constexpr double kFt = 304.8;

// A wall along x at y = 0, 0.5 ft thick, on level 1; grid "A" parallel to
// it 2 ft below (positive normal +y), grid "B" across it. The wall's faces
// lie 533.4 mm and 685.8 mm from "A".
Model grid_model() {
  Model m;
  m.levels = {{1, "L1", 0.0}};
  m.rvt_version = 2023;
  Element wall(3, {});
  wall.ifc = "IFCWALL";
  wall.level = 1;
  wall.wall_line = WallLine{{0, 0, 0}, {10, 0, 0}, 10, 0.5};
  m.elements.emplace(3, wall);
  Element slab(4, {});
  slab.ifc = "IFCSLAB";
  m.elements.emplace(4, slab);
  m.wall_grid.grids = {{11, GridRecord{"A", {0, -2}, {10, -2}, 0, 10}},
                       {12, GridRecord{"B", {5, -5}, {5, 5}, 0, 10}}};
  m.grids = {GridLine{0, {0, -2 * kFt}, {10 * kFt, -2 * kFt}, "A"},
             GridLine{0, {5 * kFt, -5 * kFt}, {5 * kFt, 5 * kFt}, "B"}};
  m.native_grid_count = 2;
  test::make_walls_lockable(m, {3});
  return m;
}

class WallGridLockPanel : public ::testing::Test {
 protected:
  void SetUp() override {
    set_current_language(Language::Russian);
    ImGui::CreateContext();
    ImGuiIO& io = ImGui::GetIO();
    io.IniFilename = nullptr;
    io.DisplaySize = ImVec2(1000, 600);
    io.DeltaTime = 1.0f / 60;
    unsigned char* pixels = nullptr;
    int w = 0, h = 0;
    io.Fonts->GetTexDataAsRGBA32(&pixels, &w, &h);
  }
  void TearDown() override { ImGui::DestroyContext(); }

  // One frame with the pointer at `at`, `body` drawn in a plain window.
  void frame(ImVec2 at, bool down, const std::function<void()>& body) {
    ImGuiIO& io = ImGui::GetIO();
    io.MousePos = at;
    io.MouseDown[0] = down;
    ImGui::NewFrame();
    ImGui::SetNextWindowPos({0, 0});
    ImGui::SetNextWindowSize(io.DisplaySize);
    ImGui::Begin("host", nullptr, ImGuiWindowFlags_NoDecoration);
    body();
    ImGui::End();
    ImGui::Render();
  }
  // Draws `body` once to learn where its last item lies, then clicks there.
  void click_last_item(const std::function<void()>& body) {
    ImVec2 centre;
    frame({-1, -1}, false, [&] {
      body();
      const ImVec2 a = ImGui::GetItemRectMin(), b = ImGui::GetItemRectMax();
      centre = {(a.x + b.x) / 2, (a.y + b.y) / 2};
    });
    frame(centre, false, body);
    frame(centre, true, body);
    frame(centre, false, body);
  }
  // One frame of the window itself, with no click.
  void window_frame(std::optional<WallGridLockWindow>& window, Model* model) {
    ImGui::GetIO().MousePos = {-1, -1};
    ImGui::NewFrame();
    wall_grid_lock_window_ui(window, model);
    ImGui::Render();
  }
};

TEST_F(WallGridLockPanel, TheMoveButtonAsksOnlyForADistanceOtherThanZero) {
  struct Case {
    double move_mm;
    bool asks;
  };
  for (const Case c : {Case{0, false}, Case{-0.5, true}, Case{12.25, true}, Case{-0.0, false}}) {
    double move = c.move_mm;
    bool requested = false;
    click_last_item([&] { wall_grid_move_row("A", move, requested); });
    EXPECT_EQ(requested, c.asks) << c.move_mm;
    EXPECT_EQ(move, c.move_mm) << "a click on the button does not change the distance";
  }
}

TEST_F(WallGridLockPanel, TheFaceRowAndTheGridListSayWhenTheChoiceChanged) {
  std::int8_t face = -1;
  bool changed = false;
  click_last_item([&] { changed = wall_grid_face_row(face) || changed; });
  EXPECT_EQ(face, 1);
  EXPECT_TRUE(changed);
  changed = false;
  click_last_item([&] { changed = wall_grid_face_row(face) || changed; });
  EXPECT_EQ(face, 1);
  EXPECT_FALSE(changed) << "the face already chosen is no change";

  const std::vector<GridLockOption> choices{{"A", 1, 2}, {"B", 3, 4}, {"C", 5, 6}};
  std::size_t selected = 0;
  changed = false;
  click_last_item([&] { changed = wall_grid_list_items(choices, selected) || changed; });
  EXPECT_EQ(selected, 2u);
  EXPECT_TRUE(changed);
  const std::vector<GridLockOption> none;
  frame({-1, -1}, false, [&] {
    const ImVec2 before = ImGui::GetCursorScreenPos();
    EXPECT_FALSE(wall_grid_list_items(none, selected));
    EXPECT_EQ(ImGui::GetCursorScreenPos().y, before.y) << "an empty list draws no item";
  });
}

TEST_F(WallGridLockPanel, AnOffsetKeepsItsFullPrecision) {
  double offset = 533.40004;
  frame({-1, -1}, false, [&] { EXPECT_FALSE(wall_grid_offset_row(offset)); });
  EXPECT_EQ(offset, 533.40004);
}

TEST_F(WallGridLockPanel, ChoicesLockTheWallAndTheGridMoveIsRefusedWithTheSavesReason) {
  Model model = grid_model();
  WallGridLockDialog state = list_wall_grid_lock_options(model, 3);
  ASSERT_EQ(state.options.size(), 1u) << "only the parallel grid is offered";
  EXPECT_EQ(state.options[0].grid, "A");
  EXPECT_EQ(state.face, -1);
  EXPECT_DOUBLE_EQ(state.offset_mm, 533.4);

  EXPECT_EQ(apply_wall_grid_lock_choice(state, model, WallGridLockChoice::Move),
            "Связь с осью отсутствует.");
  EXPECT_EQ(apply_wall_grid_lock_choice(state, model, WallGridLockChoice::Clear),
            "У стены нет привязки DORVEK.");
  const std::uint64_t unlocked = model.revision;
  EXPECT_EQ(apply_wall_grid_lock_choice(state, model, WallGridLockChoice::Apply), std::nullopt);
  ASSERT_TRUE(model.wall_grid.locks.contains(3));
  EXPECT_GT(model.revision, unlocked);
  // The same lock again changes nothing, not even the revision.
  const std::uint64_t locked = model.revision;
  state = list_wall_grid_lock_options(model, 3);
  EXPECT_EQ(apply_wall_grid_lock_choice(state, model, WallGridLockChoice::Apply), std::nullopt);
  EXPECT_EQ(model.revision, locked);

  // The move is tried on the file the model was read from first; this model
  // was read from none, so the move is refused up front with the save's own
  // reason, grid, walls and shifts as they were.
  state.move_mm = -0.5;
  const std::optional<std::string> refused =
      apply_wall_grid_lock_choice(state, model, WallGridLockChoice::Move);
  ASSERT_TRUE(refused);
  EXPECT_EQ(*refused,
            "Ось A \u2014 Модель не прочитана из файла Revit: записывать её изменения не во что.");
  EXPECT_EQ(model.revision, locked);
  EXPECT_TRUE(model.wall_grid.shifts_mm.empty());
  EXPECT_EQ(model.element(3)->wall_line->start, (Point3d{0, 0, 0}));

  EXPECT_EQ(apply_wall_grid_lock_choice(state, model, WallGridLockChoice::Clear), std::nullopt);
  EXPECT_FALSE(model.wall_grid.locks.contains(3));
  EXPECT_EQ(model.element(3)->wall_line->start, (Point3d{0, 0, 0}));
}

// What the panel offers a wall, and the one reason it shows when it offers
// nothing: a reason all the grids share, else its own general text.
TEST_F(WallGridLockPanel, TheReasonShownIsTheOneAllGridsShare) {
  const std::string level = "Ось не проходит через уровень стены.";
  const std::string parallel = "Стена и ось должны быть параллельны.";
  struct Case {
    const char* name;
    std::function<void(Model&)> change;
    std::vector<std::string> offered;
    std::optional<std::string> reason;
  };
  const Case cases[] = {
      {"one parallel grid, one across", [](Model&) {}, {"A"}, parallel},
      {"the parallel grid above the level and one across",
       [](Model& m) { m.wall_grid.grids[0].second.z_min = 1; },
       {},
       std::nullopt},
      {"only the grid above the level",
       [](Model& m) {
         m.wall_grid.grids[0].second.z_min = 1;
         m.grids.pop_back();
       },
       {},
       level},
      {"a Revit 2024 project",
       [](Model& m) { m.rvt_version = 2024; },
       {},
       "Привязка поддерживается в проектах RVT 2023 и 2026."},
      {"a joined wall",
       [](Model& m) { test::mark_wall_joined(m, 3); },
       {},
       "Для привязки нужна отдельная прямая стена без соединений."},
  };
  for (const Case& c : cases) {
    Model model = grid_model();
    c.change(model);
    const WallGridLockDialog state = list_wall_grid_lock_options(model, 3);
    std::vector<std::string> offered;
    for (const GridLockOption& option : state.options) offered.push_back(option.grid);
    EXPECT_EQ(offered, c.offered) << c.name;
    EXPECT_EQ(state.error, c.reason) << c.name;
  }
}

TEST_F(WallGridLockPanel, OpensForOneWallOrOneLockedElementOnly) {
  Model model = grid_model();
  model.wall_grid.locks[4] = WallGridLock{11, "A", 1, 0};
  struct Case {
    const char* name;
    const Model* model;
    std::set<std::int64_t> selection;
    bool opens;
  };
  const Case cases[] = {
      {"one wall", &model, {3}, true},
      {"an element with a lock", &model, {4}, true},
      {"two walls", &model, {3, 4}, false},
      {"nothing selected", &model, {}, false},
      {"an id the model lacks", &model, {77}, false},
      {"no model", nullptr, {3}, false},
  };
  for (const Case& c : cases) {
    std::optional<WallGridLockWindow> window = WallGridLockWindow{{}, &model};
    const std::optional<std::string> status = open_wall_grid_lock(window, c.model, c.selection);
    EXPECT_EQ(window.has_value(), c.opens) << c.name;
    EXPECT_EQ(status.has_value(), !c.opens) << c.name;
    if (status) {
      EXPECT_EQ(*status, "Выберите одну прямую стену.") << c.name;
    }
    if (window) {
      EXPECT_EQ(window->document, &model) << c.name;
      EXPECT_EQ(window->dialog.wall_id, *c.selection.begin()) << c.name;
    }
  }
}

TEST_F(WallGridLockPanel, TheWindowFollowsTheModelAndClosesWithItsWall) {
  Model model = grid_model();
  std::optional<WallGridLockWindow> window;
  ASSERT_FALSE(open_wall_grid_lock(window, &model, {3}));
  window->dialog.message = "отказ";
  window->dialog.move_mm = 7;
  window_frame(window, &model);
  ASSERT_TRUE(window);
  EXPECT_EQ(window->dialog.message, "отказ") << "nothing changed: the state stays";

  // A lock set elsewhere (an agent, say) and undone: each change is seen in
  // the next frame, the state measured again.
  ASSERT_TRUE(set_wall_grid_lock(model, 3, "A", 1, 685.8));
  window_frame(window, &model);
  ASSERT_TRUE(window);
  EXPECT_EQ(window->dialog.revision, model.revision);
  EXPECT_EQ(window->dialog.face, 1) << "the lock's face is preselected";
  EXPECT_FALSE(window->dialog.message);
  EXPECT_EQ(window->dialog.move_mm, 0);
  model.undo();
  window_frame(window, &model);
  ASSERT_TRUE(window);
  EXPECT_EQ(window->dialog.face, -1);

  Model other = grid_model();
  std::optional<WallGridLockWindow> elsewhere = window;
  window_frame(elsewhere, &other);
  EXPECT_FALSE(elsewhere) << "another document closes the panel";
  window_frame(elsewhere = window, nullptr);
  EXPECT_FALSE(elsewhere) << "no model closes the panel";
  model.elements.erase(3);
  window_frame(window, &model);
  EXPECT_FALSE(window) << "the wall is gone";
}

// The plan shows the distance being edited from the middle of the chosen
// face straight across to the grid, only while the panel is current.
TEST_F(WallGridLockPanel, ThePlanPreviewRunsFromTheChosenFaceToTheGrid) {
  Model model = grid_model();
  std::optional<WallGridLockWindow> window;
  ASSERT_FALSE(open_wall_grid_lock(window, &model, {3}));
  // The wall runs along x at y = 0, 0.5 ft thick; grid "A" lies along
  // y = -609.6 mm, its positive normal +y.
  struct Case {
    const char* name;
    std::function<void(WallGridLockWindow&, Model&)> change;
    std::optional<std::array<double, 5>> face_grid_offset;
  };
  Model other = grid_model();
  const Case cases[] = {
      {"the lower face", [](WallGridLockWindow&, Model&) {},
       std::array{1524.0, -76.2, 1524.0, -609.6, 533.4}},
      {"the upper face", [](WallGridLockWindow& w, Model&) { w.dialog.face = 1; },
       std::array{1524.0, 76.2, 1524.0, -609.6, 685.8}},
      {"a model changed since", [](WallGridLockWindow&, Model& m) { ++m.revision; }, std::nullopt},
      {"another document", [&](WallGridLockWindow& w, Model&) { w.document = &other; },
       std::nullopt},
      {"no grid offered", [](WallGridLockWindow& w, Model&) { w.dialog.options.clear(); },
       std::nullopt},
      {"the wall gone", [](WallGridLockWindow&, Model& m) { m.elements.erase(3); }, std::nullopt},
  };
  for (const Case& c : cases) {
    Model shown = model;
    WallGridLockWindow panel = *window;
    panel.document = &shown;
    c.change(panel, shown);
    const auto preview = wall_grid_lock_preview(panel, shown);
    ASSERT_EQ(preview.has_value(), c.face_grid_offset.has_value()) << c.name;
    if (!preview) continue;
    const auto& want = *c.face_grid_offset;
    EXPECT_NEAR(preview->face[0], want[0], 1e-9) << c.name;
    EXPECT_NEAR(preview->face[1], want[1], 1e-9) << c.name;
    EXPECT_NEAR(preview->grid[0], want[2], 1e-9) << c.name;
    EXPECT_NEAR(preview->grid[1], want[3], 1e-9) << c.name;
    EXPECT_NEAR(preview->offset_mm, want[4], 1e-9) << c.name;
  }
}

TEST(WallGridLockWindowPlace, DefaultPositionAndContentWidthFollowTheScreen) {
  struct Case {
    float left, top, right, bottom;
    float x, y, width;
  };
  const Case cases[] = {
      {0, 0, 1920, 1080, 1530, 210, 368}, {0, 0, 1000, 600, 610, 132, 368},
      {0, 0, 300, 400, 8, 88, 268},       {0, 0, 150, 300, 8, 66, 160},
      {100, 50, 400, 450, 108, 138, 268},
  };
  for (const Case& c : cases) {
    const auto [x, y] = wall_grid_lock_default_position(c.left, c.top, c.right, c.bottom);
    EXPECT_FLOAT_EQ(x, c.x) << c.right;
    EXPECT_FLOAT_EQ(y, c.y) << c.right;
    EXPECT_FLOAT_EQ(wall_grid_lock_content_width(c.right - c.left), c.width) << c.right;
  }
}

}  // namespace
}  // namespace dorvek
