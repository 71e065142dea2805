// The camera tool on the small model's plan: the eye and target handed to
// the window in feet at eye height over the plan's level, a target nearer
// than 100 mm refused, the prompts, the preview, Escape at each phase, and
// the model never touched; then the view the window makes of it.

#include "src/app/plan_tools/camera_tool.hpp"

#include <gtest/gtest.h>

#include "src/app/plan_tools/plan_tool_test_support.hpp"
#include "src/model/edits/model_history.hpp"
#include "src/plan_view/drawn_plan_views.hpp"

namespace dorvek {
namespace {

using commands::Tool;
using commands::ToolKind;
using Point = std::array<double, 2>;

TEST(CameraTool, TwoClicksGiveTheEyeAndTargetInFeetAndEndInSelection) {
  set_current_language(Language::Russian);
  Model model = test::small_model();
  // The second level stands 3000 mm up.
  model.levels[1].elevation = 3000 / 304.8;
  const std::string refusal = "Укажите точку взгляда дальше от позиции камеры.";
  const struct {
    std::uint64_t level;
    Point eye_mm;
    Point target_mm;
    std::optional<CameraViewRequest> view;
    std::string status;
  } cases[] = {
      {1,
       {3048, -6096},
       {0, 0},
       CameraViewRequest{{10, -20, 15.255905511811024}, {0, 0, 14.763779527559056}},
       ""},
      {0,
       {0, 0},
       {0, 100},
       CameraViewRequest{{0, 0, 1650 / 304.8}, {0, 100 / 304.8, 1500 / 304.8}},
       ""},
      // A level index past the list stands the camera on 0.
      {7,
       {0, 0},
       {100, 0},
       CameraViewRequest{{0, 0, 1650 / 304.8}, {100 / 304.8, 0, 1500 / 304.8}},
       ""},
      {0, {0, 0}, {0, 99.9}, std::nullopt, refusal},
      {0, {5, 5}, {5, 5}, std::nullopt, refusal},
      {0, {0, 0}, {std::nan(""), 500}, std::nullopt, refusal},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.target_mm[1]);
    Tool tool = Tool::initial(ToolKind::Camera);
    std::string status;
    EXPECT_FALSE(camera_tool_click(model, c.level, tool, status, c.eye_mm));
    EXPECT_EQ(tool.kind, ToolKind::Camera) << "the tool waits for the target";
    EXPECT_EQ(status, "");
    const std::optional<CameraViewRequest> made =
        camera_tool_click(model, c.level, tool, status, c.target_mm);
    EXPECT_EQ(tool.kind, ToolKind::Select) << "a new camera needs the tool again";
    EXPECT_EQ(status, c.status);
    ASSERT_EQ(made.has_value(), c.view.has_value());
    if (!made) continue;
    for (int k = 0; k < 3; ++k) {
      EXPECT_NEAR(made->eye[k], c.view->eye[k], 1e-9) << k;
      EXPECT_NEAR(made->target[k], c.view->target[k], 1e-9) << k;
    }
  }
}

// Through the plan's frame: the prompts of each phase, the sight previewed
// (red while too near), the view handed back on the second click, Escape
// at each phase leaving no view, and the model and selection as they were.
TEST(CameraTool, FramePromptsPreviewEscapeAndAnUntouchedModel) {
  test::Plan plan;
  plan.selection = {20};
  const std::string digest = test::edit_digest(plan.model);
  const std::size_t undo = plan.model.history->undo.size();

  plan.tool = Tool::initial(ToolKind::Camera);
  EXPECT_EQ(plan_tool_prompt(plan.tool),
            "3D-камера: укажите точку расположения наблюдателя на плане.");
  EXPECT_FALSE(plan.click_ft({0, 3}).camera_request);
  EXPECT_EQ(plan_tool_prompt(plan.tool), "Укажите направление взгляда 3D-камеры.");
  const PlanToolOutcome far = plan.hover_ft({8, 3});
  const PlanToolOutcome near = plan.hover_ft({0, 3.1});
  ASSERT_FALSE(far.overlay.shapes.empty()) << "the sight is previewed";
  ASSERT_FALSE(near.overlay.shapes.empty());
  EXPECT_NE(far.overlay.shapes.size(), near.overlay.shapes.size())
      << "a target too near shows as a red line alone";
  const PlanToolOutcome made = plan.click_ft({8, 3});
  ASSERT_TRUE(made.camera_request);
  EXPECT_NEAR(made.camera_request->target[0], 8, 1e-3);
  EXPECT_EQ(plan.tool.kind, ToolKind::Select);

  for (int phase = 0; phase < 2; ++phase) {
    plan.tool = Tool::initial(ToolKind::Camera);
    if (phase == 1) plan.click_ft({0, 3});
    const PlanToolOutcome out = plan.escape();
    EXPECT_TRUE(out.escaped);
    EXPECT_FALSE(out.camera_request);
    EXPECT_EQ(plan.tool.kind, ToolKind::Select);
  }
  EXPECT_EQ(test::edit_digest(plan.model), digest);
  EXPECT_EQ(plan.model.history->undo.size(), undo);
  EXPECT_EQ(plan.selection, (std::set<std::int64_t>{20}));
}

// The window's view of each camera: numbered after the ones before it, a
// perspective saved view looking from the eye at the target.
TEST(CameraTool, EachCameraBecomesANumberedPerspectiveView) {
  set_current_language(Language::Russian);
  std::vector<View3DDef> cameras;
  EXPECT_EQ(add_camera_view(cameras, {0, 0, 5}, {3, 4, 5}),
            "Открыт перспективный вид «Камера 1» (высота глаз +1.65 м). Камеры пока живут в "
            "сеансе и в .rvt не записываются.");
  add_camera_view(cameras, {1, 1, 1}, {1, 1, 0});
  ASSERT_EQ(cameras.size(), 2u);
  EXPECT_EQ(cameras[0].id, -1);
  EXPECT_EQ(cameras[1].id, -2);
  EXPECT_EQ(cameras[1].name, "Камера 2");
  EXPECT_EQ(cameras[0].eye, (std::array<double, 3>{0, 0, 5}));
  EXPECT_EQ(cameras[0].target, (std::array<double, 3>{3, 4, 5}));
  // From the target towards the eye.
  EXPECT_NEAR(cameras[0].dir[0], -0.6, 1e-12);
  EXPECT_NEAR(cameras[0].dir[1], -0.8, 1e-12);
  EXPECT_EQ(cameras[1].dir, (std::array<double, 3>{0, 0, 1}));
}

}  // namespace
}  // namespace dorvek
