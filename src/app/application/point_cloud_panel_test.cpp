// What the point-cloud panel's requests do to the window: clouds framed and
// taken into the fit of the 3D view, removed, and measured against the
// model's surfaces with the result in the status line.

#include <chrono>
#include <filesystem>
#include <fstream>
#include <thread>

#include <gtest/gtest.h>
#include <unistd.h>

#include "quelmar/corpus/corpus.hpp"
#include "src/app/application/app.hpp"
#include "src/app/application/window_services.hpp"
#include "src/app/cloud_panel/cloud_panel.hpp"
#include "src/app/cloud_panel/cloud_panel_parts.hpp"
#include "src/app/views/views_state.hpp"
#include "src/i18n/language.hpp"
#include "src/model/edits/undo_step.hpp"
#include "src/model/load_job.hpp"
#include "src/point_cloud/surface/deviation_surface.hpp"

namespace dorvek {
namespace {

namespace fs = std::filesystem;

// A cloud in feet: a 3 x 3 grid of points around `centre`, `spread` apart.
PointCloud grid_cloud(std::string title, std::array<double, 3> centre, float spread) {
  PointCloud c;
  c.title = std::move(title);
  c.format = "XYZ/PTS";
  c.transform.unit = CloudUnit::Ft;
  for (int i = -1; i <= 1; ++i)
    for (int j = -1; j <= 1; ++j)
      c.points.push_back({static_cast<float>(centre[0] + i * spread),
                          static_cast<float>(centre[1] + j * spread), static_cast<float>(centre[2]),
                          200, 0, 200, 255});
  c.local = {{centre[0] - spread, centre[1] - spread, centre[2]},
             {centre[0] + spread, centre[1] + spread, centre[2]}};
  c.points_id = next_cloud_points_id();
  return c;
}

class PointCloudPanelTest : public ::testing::Test {
 protected:
  void SetUp() override {
    set_current_language(Language::Russian);
    dir_ = fs::temp_directory_path() / ("dorvek_cloud_panel_" + std::to_string(::getpid()));
    fs::create_directories(dir_);
    app_.emplace(App::create({}, std::nullopt, false, dir_ / "data"));
  }
  void TearDown() override {
    app_.reset();
    fs::remove_all(dir_);
  }
  void open_small_model() {
    app_->start_model_load(quelmar::corpus::corpus_file("2019_walls-tutorial.rvt"));
    const auto until = std::chrono::steady_clock::now() + std::chrono::minutes(2);
    while (app_->document.model_load.active() && std::chrono::steady_clock::now() < until) {
      app_->poll_jobs();
      std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
  }
  fs::path dir_;
  std::optional<App> app_;
};

TEST_F(PointCloudPanelTest, ShownCloudsAreFramedAndRemovedByPosition) {
  App& app = *app_;
  WindowServices services(app);
  app.cloud_panel->point_clouds.push_back(grid_cloud("near", {10, 20, 3}, 2));
  app.cloud_panel->point_clouds.push_back(grid_cloud("hidden", {500, 0, 0}, 2));
  app.cloud_panel->point_clouds[1].visible = 0;
  app.cloud_panel->point_clouds.push_back(grid_cloud("clear", {-500, 0, 0}, 2));
  app.cloud_panel->point_clouds[2].opacity = 0;
  const std::vector<ModelBox> boxes = shown_cloud_boxes(*app.cloud_panel);
  ASSERT_EQ(boxes.size(), 1u) << "hidden and transparent clouds frame nothing";
  EXPECT_NEAR(boxes[0].min[0], 8, 1e-9);
  EXPECT_NEAR(boxes[0].max[1], 22, 1e-9);

  zoom_to_cloud(*app.cloud_panel, services, 0);
  const glm::vec3 centre = app.views->view3d_state.to_scene(std::array<double, 3>{10, 20, 3});
  EXPECT_NEAR(app.views->view3d.target.x, centre.x, 1e-4);
  EXPECT_NEAR(app.views->view3d.target.y, centre.y, 1e-4);
  EXPECT_EQ(app.views->view3d.distance, 8.0f) << "a small cloud is seen from at least 8 ft";
  zoom_to_cloud(*app.cloud_panel, services, 3);  // out of range: nothing happens
  EXPECT_EQ(app.views->view3d.distance, 8.0f);

  remove_point_cloud(*app.cloud_panel, 1);
  ASSERT_EQ(app.cloud_panel->point_clouds.size(), 2u);
  EXPECT_EQ(app.cloud_panel->point_clouds[1].title, "clear") << "later clouds move up";
  remove_point_cloud(*app.cloud_panel, 7);
  EXPECT_EQ(app.cloud_panel->point_clouds.size(), 2u);
}

TEST_F(PointCloudPanelTest, TheMapMeasuresShownCloudsAndFittingTakesCloudsIn) {
  open_small_model();
  App& app = *app_;
  WindowServices services(app);
  ASSERT_TRUE(app.model) << (app.dialogs.error_notice ? app.dialogs.error_notice->detail : "");
  const SurfaceIndex surface = build_model_surface(*app.model, {});
  ASSERT_FALSE(surface.elements.empty());
  const SurfaceElement& e = surface.elements.front();
  const std::array<double, 3> on_element{(e.min[0] + e.max[0]) / 2, (e.min[1] + e.max[1]) / 2,
                                         e.max[2]};
  app.cloud_panel->point_clouds.push_back(grid_cloud("scan", on_element, 0.1f));
  app.cloud_panel->point_clouds.push_back(grid_cloud("off", on_element, 0.1f));
  app.cloud_panel->point_clouds[1].visible = 0;

  audit_point_clouds(*app.cloud_panel, services, std::nullopt, true);
  const PointCloud& scan = app.cloud_panel->point_clouds[0];
  EXPECT_TRUE(app.status.starts_with("До поверхности BIM измерено 9 точек рабочей выборки."))
      << app.status;
  EXPECT_EQ(scan.color_mode, CloudColorMode::Deviation);
  ASSERT_EQ(scan.deviations.size(), scan.points.size());
  ASSERT_TRUE(scan.audit);
  EXPECT_EQ(scan.audit->measured, 9u);
  ASSERT_TRUE(scan.summary);
  EXPECT_TRUE(app.cloud_panel->point_clouds[1].deviations.empty())
      << "a hidden cloud is not measured";

  // Only the chosen cloud, when one is named, even a transparent one; a
  // cloud switched off stays out.
  audit_point_clouds(*app.cloud_panel, services, std::size_t{1}, true);
  EXPECT_TRUE(app.cloud_panel->point_clouds[1].deviations.empty()) << "switched off";
  app.cloud_panel->point_clouds[1].visible = 1;
  app.cloud_panel->point_clouds[1].opacity = 0;
  audit_point_clouds(*app.cloud_panel, services, std::size_t{1}, true);
  EXPECT_EQ(app.cloud_panel->point_clouds[1].deviations.size(), 9u);
  app.cloud_panel->point_clouds[1].visible = 0;
  app.cloud_panel->point_clouds[1].opacity = 1;

  // The register: a hidden element changes neither the selection nor the
  // camera; a visible one becomes the selection; a largest-deviation
  // request for a cloud moved since its audit is refused as out of date.
  {
    const std::int64_t element = e.id;
    app.selection.clear();
    app.views->hidden_elements.clear();
    CloudPanelRequests shown;
    shown.select_element = element;
    apply_register_requests(*app.cloud_panel, services, shown);
    EXPECT_EQ(app.selection, (std::set<std::int64_t>{element}));
    EXPECT_EQ(app.status, "Аудит облака · элемент #" + std::to_string(element));
    CloudPanelRequests outdated;
    outdated.max_point = {app.cloud_panel->point_clouds[0].points_id, element};
    CloudTransform moved = app.cloud_panel->point_clouds[0].transform;
    moved.translate[0] += 1;
    app.cloud_panel->point_clouds[0].set_transform(moved);
    apply_register_requests(*app.cloud_panel, services, outdated);
    EXPECT_EQ(app.status, "Замеры устарели. Пересчитайте карту отклонений.");
  }

  app.cloud_panel->audit_distance_limit = 1.5;
  app.cloud_panel->only_above_first_threshold = true;
  app.views->view3d_state.set_highlight_sets({1}, {}, {});
  clear_cloud_deviation_maps(*app.cloud_panel, services);
  EXPECT_EQ(app.status, "Цвета аудита BIM ↔ облако сброшены.");
  EXPECT_FALSE(app.cloud_panel->audit_distance_limit) << "the limit goes with the map";
  EXPECT_FALSE(app.cloud_panel->only_above_first_threshold);
  EXPECT_TRUE(app.views->view3d_state.highlight_a.empty());
  EXPECT_TRUE(app.cloud_panel->point_clouds[0].deviations.empty());
  EXPECT_EQ(app.cloud_panel->point_clouds[0].color_mode, CloudColorMode::Rgb);

  // A placement file picked for the last cloud brings its match figures.
  std::ofstream(dir_ / "object.json") << R"({"transform": {"unit": "ft", "translate": [0, 0, 0]}})";
  app.cloud_panel->point_clouds[1].summary.reset();
  apply_picked_cloud_file(*app.cloud_panel, services, dir_ / "object.json");
  EXPECT_TRUE(app.cloud_panel->point_clouds[1].summary) << app.status;

  // Fitting the 3D view takes in a cloud far beside the model.
  app.zoom_to_fit();
  const float model_only = app.views->view3d.distance;
  app.cloud_panel->point_clouds.push_back(
      grid_cloud("far", {e.max[0] + 2000, e.max[1], e.max[2]}, 1));
  app.zoom_to_fit();
  EXPECT_GT(app.views->view3d.distance, model_only + 500) << "the fit reaches the far cloud";
}

// A cloud of four points in feet along the x axis and one off it.
PointCloud line_cloud() {
  PointCloud c;
  c.title = "line";
  c.format = "XYZ/PTS";
  c.transform.unit = CloudUnit::Ft;
  c.base_transform = c.transform;
  for (const float x : {0.0f, 10.0f, 20.0f}) c.points.push_back({x, 0, 0, 255, 0, 255, 255});
  c.points.push_back({0, 30, 0, 255, 0, 255, 255});
  c.local = {{0, 0, 0}, {20, 30, 0}};
  c.points_id = next_cloud_points_id();
  return c;
}

std::array<double, 3> placed(const PointCloud& c, std::size_t k) {
  return c.transform.apply(c.points[k].x, c.points[k].y, c.points[k].z);
}

TEST_F(PointCloudPanelTest, TwoPointPairsTurnAndMoveTheCloudOntoTheModelPoints) {
  App& app = *app_;
  WindowServices services(app);
  CloudPanelState& panel = *app.cloud_panel;
  panel.point_clouds.push_back(line_cloud());
  const auto start = [&] {
    panel.two_point = TwoPointPlacement{panel.point_clouds[0].points_id, {}};
    services.start_cloud_alignment_tool();
  };
  const auto click_ft = [&](double x, double y) {
    two_point_click(panel, services, {x * 304.8, y * 304.8}, 0.0);
  };
  start();
  // P1 a little beside the cloud's first point, which it snaps to.
  click_ft(0.4, 0.3);
  EXPECT_EQ(app.status,
            "P1 зафиксирована. Укажите соответствующую точку Q1 на модели (угол стены).");
  ASSERT_EQ(two_point_picks(panel).size(), 1u);
  EXPECT_EQ(two_point_picks(panel)[0], (std::array<double, 3>{0, 0, 0}));
  // Q1 on a cloud point is still taken where it was clicked, at the level.
  click_ft(10.2, 0.1);
  EXPECT_NEAR(two_point_picks(panel)[1][0], 10.2, 1e-9);
  // Enter with one pair moves the cloud by P1 -> Q1 without turning it.
  two_point_enter(panel, services);
  EXPECT_FALSE(panel.two_point);
  EXPECT_EQ(app.command_state.tool.kind, ToolKind::Select);
  EXPECT_NEAR(placed(panel.point_clouds[0], 0)[0], 10.2, 1e-9);
  EXPECT_NEAR(panel.point_clouds[0].transform.rotate_z_deg, 0, 1e-12);
  EXPECT_TRUE(app.status.starts_with("Облако «line» сдвинуто по точке")) << app.status;

  panel.point_clouds[0].set_transform(panel.point_clouds[0].base_transform);
  start();
  click_ft(0.1, 0.1);  // P1 -> (0, 0)
  two_point_enter(panel, services);
  EXPECT_EQ(two_point_picks(panel).size(), 1u) << "Enter after one pick does nothing";
  click_ft(5, 5);       // Q1
  click_ft(19.5, 0.5);  // P2 -> (20, 0)
  two_point_enter(panel, services);
  EXPECT_EQ(two_point_picks(panel).size(), 3u) << "Enter after three picks does nothing";
  click_ft(5, 25);  // Q2: the cloud's x axis turns onto +y
  EXPECT_FALSE(panel.two_point);
  EXPECT_EQ(app.command_state.tool.kind, ToolKind::Select);
  const PointCloud& c = panel.point_clouds[0];
  EXPECT_NEAR(c.transform.rotate_z_deg, 90, 1e-9);
  EXPECT_NEAR(placed(c, 0)[0], 5, 1e-9);
  EXPECT_NEAR(placed(c, 0)[1], 5, 1e-9);
  EXPECT_NEAR(placed(c, 2)[0], 5, 1e-9);
  EXPECT_NEAR(placed(c, 2)[1], 25, 1e-9) << "P2 lands on Q2 when the pairs are as far apart";
  EXPECT_TRUE(app.status.starts_with("Облако «line» совмещено по 2 точкам: Rz=90.00°"))
      << app.status;
}

// A placement by picks is one Ctrl+Z, taken in turn with the model's own
// steps: a model step made after it goes back first, then the placement,
// then the one before; the picks of a tool left halfway move nothing.
TEST_F(PointCloudPanelTest, APlacementByPicksIsOneUndoStepInTurnWithTheModels) {
  App& app = *app_;
  app.adopt_loaded_model(make_loaded_model("Дом", {{"Этаж 1", 0.0}}, 0));
  WindowServices services(app);
  CloudPanelState& panel = *app.cloud_panel;
  panel.point_clouds.push_back(line_cloud());
  const CloudTransform base = panel.point_clouds[0].transform;
  const auto place = [&](std::vector<std::array<double, 2>> clicks_ft, bool enter) {
    panel.two_point = TwoPointPlacement{panel.point_clouds[0].points_id, {}};
    services.start_cloud_alignment_tool();
    for (const auto& [x, y] : clicks_ft)
      two_point_click(panel, services, {x * 304.8, y * 304.8}, 0);
    if (enter) two_point_enter(panel, services);
  };
  const auto rotation = [&] { return panel.point_clouds[0].transform.rotate_z_deg; };
  const auto shift_x = [&] { return panel.point_clouds[0].transform.translate[0]; };

  // Three picks, then another tool: nothing moved, nothing to take back.
  place({{0, 0}, {5, 5}, {20, 0}}, false);
  app.activate_tool(commands::Tool{});
  EXPECT_EQ(panel.point_clouds[0].transform, base);
  EXPECT_TRUE(panel.placement_undo.empty());

  place({{0, 0}, {3, 0}}, true);  // shifted 3 ft along x
  const CloudTransform shifted = panel.point_clouds[0].transform;
  place({{3, 0}, {5, 5}, {23, 0}, {5, 25}}, false);  // turned onto +y
  EXPECT_NEAR(rotation(), 90, 1e-9);
  const AnnotationMark mark = app.model->annotation_mark();
  app.model->gost.north_arrows.push_back({});
  app.model->commit_annotation_step(mark);

  app.undo_or_redo(false);
  EXPECT_TRUE(app.model->gost.north_arrows.empty()) << "the model's later step first";
  EXPECT_NEAR(rotation(), 90, 1e-9);
  app.undo_or_redo(false);
  EXPECT_EQ(panel.point_clouds[0].transform, shifted);
  EXPECT_TRUE(app.status.starts_with("Посадка облака «line» отменена (Ctrl+Z)")) << app.status;
  app.undo_or_redo(false);
  EXPECT_EQ(panel.point_clouds[0].transform, base);
  EXPECT_NEAR(shift_x(), base.translate[0], 1e-12);
  app.undo_or_redo(false);
  EXPECT_EQ(panel.point_clouds[0].transform, base);
  EXPECT_EQ(app.status, "Нечего отменять.");

  // Ctrl+Y brings them back in the order they were made, the model's step
  // last, and no further.
  app.undo_or_redo(true);
  EXPECT_EQ(panel.point_clouds[0].transform, shifted);
  EXPECT_TRUE(app.status.starts_with("Посадка облака «line» повторена (Ctrl+Y)")) << app.status;
  app.undo_or_redo(true);
  EXPECT_NEAR(rotation(), 90, 1e-9);
  EXPECT_TRUE(app.model->gost.north_arrows.empty());
  app.undo_or_redo(true);
  EXPECT_EQ(app.model->gost.north_arrows.size(), 1u);
  EXPECT_NEAR(rotation(), 90, 1e-9);
  app.undo_or_redo(true);
  EXPECT_EQ(app.status, "Нечего повторять.");
  // And Ctrl+Z takes them back again in turn.
  app.undo_or_redo(false);
  app.undo_or_redo(false);
  EXPECT_EQ(panel.point_clouds[0].transform, shifted);
}

TEST_F(PointCloudPanelTest, TheSidePanelAndTheBottomSheetKeepTheirBounds) {
  struct Case {
    float free;
    PanelExtent want;
  };
  const Case sides[] = {{400, {250, 260, 260}},
                        {700, {250, 301, 301}},
                        {1000, {250, 430, 330}},
                        {2000, {250, 460, 330}}};
  for (const Case& c : sides) {
    const PanelExtent got = side_panel_width(c.free);
    EXPECT_NEAR(got.maximum, c.want.maximum, 1e-3) << c.free;
    EXPECT_NEAR(got.initial, c.want.initial, 1e-3) << c.free;
    EXPECT_EQ(got.minimum, 250);
  }
  const PanelExtent sheet = bottom_sheet_height(1000);
  EXPECT_NEAR(sheet.initial, 470, 1e-3);
  EXPECT_NEAR(sheet.minimum, 280, 1e-3);
  EXPECT_NEAR(sheet.maximum, 680, 1e-3);
}

}  // namespace
}  // namespace dorvek
