// The plan canvas as the user drives it, frame by frame: hover and Tab
// cycling, wheel zoom, pan, click and rectangle selection, the context
// request.

#include "src/plan_view/plan_canvas_frame.hpp"

#include <gtest/gtest.h>

#include "src/plan_view/plan_linework.hpp"
#include "src/plan_view/plan_test_models.hpp"

namespace dorvek {
namespace {

// Two walls lying on top of each other along y = 0.5 ft, a third apart.
struct Canvas {
  Model model = plan_test::boxes_model(
      {{10, {0, 0, 0}, {10, 1, 10}}, {11, {0, 0, 0}, {10, 1, 10}}, {20, {0, 5, 0}, {10, 6, 10}}});
  std::shared_ptr<const PlanEdgeCache> edges = build_plan_edges(model);
  PlanViewState state{0};
  std::set<std::int64_t> selection;
  ElementIdSet hidden;
  PlanCanvasRect rect{{0, 0}, {1000, 600}};

  Canvas() {
    frame({});  // first frame: builds and fits
    // One point per 10 mm, the origin at the canvas centre.
    state.center_mm = {0, 0};
    state.scale = 0.1;
  }
  PlanCanvasInput at(std::array<double, 2> mm) {
    PlanCanvasInput in;
    in.rect = rect;
    in.hovered = true;
    in.pointer = plan_model_to_screen(state, rect, mm);
    return in;
  }
  PlanCanvasOutcome frame(PlanCanvasInput in) {
    if (in.rect.width() == 0) in.rect = rect;
    return plan_canvas_frame(state, in, model, *edges, selection, hidden, {});
  }
};

constexpr double kFt = kMillimetresPerFoot;

TEST(PlanCanvasFrame, HoverCyclesOverlappingElementsWithTab) {
  Canvas c;
  // The cut line of both walls at y = 0.
  PlanCanvasInput in = c.at({5 * kFt, 0});
  auto out = c.frame(in);
  ASSERT_EQ(c.state.hover_candidates, (std::vector<std::int64_t>{10, 11}));
  EXPECT_EQ(c.state.hovered, 10);
  EXPECT_TRUE(out.hover_text.starts_with("[1/2] "));
  EXPECT_TRUE(out.hover_text.ends_with("  (Tab)"));
  in.tab = true;
  out = c.frame(in);
  EXPECT_EQ(c.state.hovered, 11);
  EXPECT_TRUE(out.hover_text.starts_with("[2/2] "));
  // A small move keeps the choice; moving more than 4 points starts again.
  in.tab = false;
  in.pointer = std::array<float, 2>{(*in.pointer)[0] + 3, (*in.pointer)[1]};
  c.frame(in);
  EXPECT_EQ(c.state.hovered, 11);
  in.pointer = std::array<float, 2>{(*in.pointer)[0] + 5, (*in.pointer)[1]};
  c.frame(in);
  EXPECT_EQ(c.state.hovered, 10);
  // Hidden elements are never hovered; off the canvas nothing is.
  c.hidden = {10};
  c.frame(in);
  EXPECT_EQ(c.state.hovered, 11);
  in.hovered = false;
  c.frame(in);
  EXPECT_FALSE(c.state.hovered);
  EXPECT_FALSE(c.state.last_hover_pos);
}

TEST(PlanCanvasFrame, WheelZoomKeepsThePointUnderThePointerAndStopsAtItsLimits) {
  Canvas c;
  PlanCanvasInput in = c.at({1234, -567});
  const auto before = plan_screen_to_model(c.state, c.rect, *in.pointer);
  in.wheel_points = 120;
  c.frame(in);
  EXPECT_NEAR(c.state.scale, 0.1 * 1.18, 1e-12);
  const auto after = plan_screen_to_model(c.state, c.rect, *in.pointer);
  EXPECT_NEAR(after[0], before[0], 1e-6);
  EXPECT_NEAR(after[1], before[1], 1e-6);
  in.wheel_points = 1e6;
  c.frame(in);
  EXPECT_EQ(c.state.scale, kMaxPlanScale);
  in.wheel_points = -1e6;  // 1 + 0.0015 d < 0
  c.frame(in);
  EXPECT_EQ(c.state.scale, kMinPlanScale);
}

TEST(PlanCanvasFrame, MiddleDragPansAndDoubleClickFits) {
  Canvas c;
  PlanCanvasInput in = c.at({0, 0});
  in.middle_down = true;
  in.pointer_delta = {50, -20};
  c.frame(in);
  EXPECT_NEAR(c.state.center_mm[0], -500, 1e-9);
  EXPECT_NEAR(c.state.center_mm[1], -200, 1e-9);
  EXPECT_FALSE(c.state.hovered) << "no hover while panning";
  in = c.at({0, 0});
  in.middle_double_clicked = true;
  c.frame(in);
  EXPECT_NEAR(c.state.center_mm[0], 5 * kFt, 1e-9);
  EXPECT_NEAR(c.state.center_mm[1], 3 * kFt, 1e-9);
}

TEST(PlanCanvasFrame, ClickAndRectanglePicks) {
  Canvas c;
  const auto click = [&](std::array<double, 2> mm) {
    PlanCanvasInput in = c.at(mm);
    in.primary_pressed = true;
    in.primary_press_pos = *in.pointer;
    EXPECT_FALSE(c.frame(in).picked) << "nothing is picked before the release";
    in.primary_pressed = false;
    in.primary_released = true;
    return c.frame(in).picked;
  };
  EXPECT_EQ(click({5 * kFt, 6 * kFt}), (std::set<std::int64_t>{20}));
  // Over the two walls on top of each other, Tab chooses which one a click takes.
  PlanCanvasInput tab = c.at({5 * kFt, 0});
  c.frame(tab);
  tab.tab = true;
  c.frame(tab);
  EXPECT_EQ(click({5 * kFt, 0}), (std::set<std::int64_t>{11}));
  EXPECT_EQ(click({5 * kFt, 3 * kFt}), (std::set<std::int64_t>{})) << "empty plan picks nothing";
  // A click also says where it was, in plan millimetres, for a placing tool
  // (to the screen point's rounding, 10 mm a point here); a rectangle does not.
  {
    PlanCanvasInput in = c.at({1234, -567});
    in.primary_pressed = true;
    in.primary_press_pos = *in.pointer;
    c.frame(in);
    in.primary_pressed = false;
    in.primary_released = true;
    const PlanCanvasOutcome clicked = c.frame(in);
    EXPECT_FALSE(clicked.box_mm) << "a click marks a point, not an area";
    const auto at = clicked.clicked_mm;
    ASSERT_TRUE(at);
    EXPECT_NEAR((*at)[0], 1234, 10);
    EXPECT_NEAR((*at)[1], -567, 10);
  }

  const auto drag = [&](std::array<double, 2> from, std::array<double, 2> to) {
    PlanCanvasInput in = c.at(from);
    in.primary_pressed = true;
    in.primary_press_pos = *in.pointer;
    c.frame(in);
    in = c.at(to);
    in.primary_down = true;
    const auto during = c.frame(in);
    EXPECT_TRUE(during.selection_box);
    EXPECT_FALSE(c.state.hovered) << "no hover while a rectangle is dragged";
    in.primary_released = true;
    const PlanCanvasOutcome released = c.frame(in);
    EXPECT_FALSE(released.clicked_mm);
    // The rectangle's corners in plan millimetres, in the order dragged,
    // for a comment's area pick (to the screen point's rounding).
    EXPECT_FALSE(during.box_mm) << "no area before the release";
    EXPECT_TRUE(released.box_mm);
    if (released.box_mm)
      for (std::size_t axis = 0; axis < 2; ++axis) {
        EXPECT_NEAR((*released.box_mm)[0][axis], from[axis], 10);
        EXPECT_NEAR((*released.box_mm)[1][axis], to[axis], 10);
      }
    return std::pair(during.window_box, released.picked);
  };
  // To the right: a window; only the walls wholly inside (10 and 11).
  EXPECT_EQ(drag({-kFt, -kFt}, {11 * kFt, 2 * kFt}),
            std::pair(true, std::optional(std::set<std::int64_t>{10, 11})));
  // To the left: crossing; reaching into the third wall takes it too.
  EXPECT_EQ(drag({5 * kFt, 5.5 * kFt}, {-kFt, 0.5 * kFt}),
            std::pair(false, std::optional(std::set<std::int64_t>{10, 11, 20})));
  // Selected elements are flagged for the picture without any upload of lines.
  c.selection = {20};
  c.frame(c.at({0, 0}));
  EXPECT_EQ(c.state.line_uploads, 0u) << "no renderer in this test";
  EXPECT_EQ(c.state.highlight_key, std::nullopt);
}

TEST(PlanCanvasFrame, SecondaryClickRequestsTheContextMenu) {
  Canvas c;
  PlanCanvasInput in = c.at({5 * kFt, 6 * kFt});
  in.secondary_clicked = true;
  c.frame(in);
  ASSERT_TRUE(c.state.context_request);
  EXPECT_EQ(c.state.context_request->element, 20);
  EXPECT_NEAR(c.state.context_request->model_mm[1], 6 * kFt, 0.1);
  // Cleared at the start of the next frame (the application takes it first).
  c.frame(c.at({0, 0}));
  EXPECT_FALSE(c.state.context_request);
}

TEST(PlanCanvasFrame, FitRequestFramesTheLevelDrawing) {
  Canvas c;
  c.model.grids.push_back({0, {-10000, 0}, {-10000, 20000}, "A"});
  c.state.fit_requested = true;
  c.frame(c.at({0, 0}));
  EXPECT_FALSE(c.state.fit_requested);
  EXPECT_NEAR(c.state.center_mm[0], (-10000 + 10 * kFt) / 2, 1e-6);
  EXPECT_NEAR(c.state.center_mm[1], 10000, 1e-6);
  EXPECT_EQ(c.state.grid_segments.size(), 1u);
}

}  // namespace
}  // namespace dorvek
