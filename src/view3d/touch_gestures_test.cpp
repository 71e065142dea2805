// Fingers on the canvases: taps, double taps, drags and pinches from raw
// touch events, frame by frame, and what they do to the plan and the 3D view.

#include "src/view3d/touch_gestures.hpp"

#include <cmath>

#include <gtest/gtest.h>

#include "src/view3d/camera_framing.hpp"
#include "src/view3d/canvas3d_frame.hpp"
#include "src/view3d/scene3d.hpp"
#include "src/view3d/test_models.hpp"

namespace dorvek {
namespace {

using Phase = TouchEvent::Phase;

struct Recorder final : TouchSink {
  std::vector<std::pair<glm::vec2, glm::vec2>> drags;
  std::vector<float> pinches;
  void drag(glm::vec2, glm::vec2 from, glm::vec2 to) override { drags.push_back({from, to}); }
  void pinch(float ratio, glm::vec2, glm::vec2) override { pinches.push_back(ratio); }
};

struct Fingers {
  TouchGestures g;
  Recorder sink;
  std::uint64_t frame = 100;
  double time = 5.0;
  ScreenRect canvas{{0, 0}, {400, 300}};
  std::function<bool(glm::vec2)> on_top;
  TouchOutcome step(std::vector<TouchEvent> events, double dt = 0.05) {
    TouchFrame f;
    f.frame = ++frame;
    f.time = time += dt;
    f.events = std::move(events);
    f.canvas = canvas;
    f.canvas_on_top = on_top;
    return g.process(f, sink);
  }
  static TouchEvent ev(Phase p, glm::vec2 at, std::uint64_t id = 1) { return {p, 0, id, at}; }
  TouchOutcome tap(glm::vec2 at, double dt = 0.05) {
    step({ev(Phase::Start, at)}, dt);
    return step({ev(Phase::End, at)});
  }
};

TEST(TouchGestures, TapsAndDoubleTaps) {
  Fingers f;
  EXPECT_EQ(f.tap({100, 100}).kind, TouchOutcome::Kind::Tap);
  // 0.3 s later and 20 points away: a double tap with both positions.
  const TouchOutcome two = f.tap({112, 116}, 0.25);
  EXPECT_EQ(two.kind, TouchOutcome::Kind::DoubleTap);
  EXPECT_EQ(two.first, glm::vec2(100, 100));
  // 0.4 s apart: two single taps.
  EXPECT_EQ(f.tap({100, 100}, 1.0).kind, TouchOutcome::Kind::Tap);
  EXPECT_EQ(f.tap({100, 100}, 0.35).kind, TouchOutcome::Kind::Tap);
  // A finger that moves more than 8 points drags and is never a tap.
  f.step({Fingers::ev(Phase::Start, {50, 50})}, 1.0);
  f.step({Fingers::ev(Phase::Move, {55, 55})});
  EXPECT_TRUE(f.sink.drags.empty()) << "within 8 points: no drag yet";
  f.step({Fingers::ev(Phase::Move, {60, 60})});
  ASSERT_EQ(f.sink.drags.size(), 1u);
  EXPECT_EQ(f.sink.drags[0].first, glm::vec2(50, 50)) << "the first step runs from the press";
  EXPECT_EQ(f.step({Fingers::ev(Phase::End, {60, 60})}).kind, TouchOutcome::Kind::None);
  // A press held longer than 0.5 s is no tap.
  f.step({Fingers::ev(Phase::Start, {50, 50})}, 1.0);
  EXPECT_EQ(f.step({Fingers::ev(Phase::End, {50, 50})}, 0.6).kind, TouchOutcome::Kind::None);
}

TEST(TouchGestures, FramesPinchesAndLayers) {
  Fingers f;
  // The same frame twice handles its events once.
  TouchFrame frame;
  frame.frame = 7;
  frame.time = 1;
  frame.canvas = f.canvas;
  frame.events = {Fingers::ev(Phase::Start, {10, 10})};
  f.g.process(frame, f.sink);
  EXPECT_EQ(f.g.touches.size(), 1u);
  frame.events = {Fingers::ev(Phase::Start, {20, 20}, 2)};
  EXPECT_EQ(f.g.process(frame, f.sink).kind, TouchOutcome::Kind::None);
  EXPECT_EQ(f.g.touches.size(), 1u);
  // Skipping a frame forgets the fingers.
  frame.frame = 9;
  frame.events = {};
  f.g.process(frame, f.sink);
  EXPECT_TRUE(f.g.touches.empty());
  // A pinch: two fingers moving apart to twice their distance.
  f.frame = 20;
  f.step({Fingers::ev(Phase::Start, {100, 100}, 1), Fingers::ev(Phase::Start, {200, 100}, 2)});
  f.step({Fingers::ev(Phase::Move, {300, 100}, 2)});
  ASSERT_EQ(f.sink.pinches.size(), 1u);
  EXPECT_FLOAT_EQ(f.sink.pinches[0], 2.0f);
  // Lifting one finger of a pinch does not make the other drag.
  f.step({Fingers::ev(Phase::End, {300, 100}, 2)});
  f.step({Fingers::ev(Phase::Move, {150, 150}, 1)});
  EXPECT_TRUE(f.sink.drags.empty());
  EXPECT_EQ(f.step({Fingers::ev(Phase::End, {150, 150}, 1)}).kind, TouchOutcome::Kind::None);
  // A touch over another window lying on the canvas starts no gesture.
  f.on_top = [](glm::vec2 p) { return p.x > 50; };
  EXPECT_EQ(f.tap({20, 20}).kind, TouchOutcome::Kind::None);
  EXPECT_EQ(f.tap({80, 20}, 1.0).kind, TouchOutcome::Kind::Tap);
}

TEST(TouchGestures, PlanPinchKeepsThePointUnderTheFingersAndLimitsTheScale) {
  double cx = 1000, cy = 2000, scale = 0.5;
  const ScreenRect r{{0, 0}, {400, 300}};
  PlanTouchSink sink(cx, cy, scale, r);
  const auto plan_at = [&](glm::vec2 p) {
    return glm::dvec2(cx + (p.x - 200) / scale, cy - (p.y - 150) / scale);
  };
  const glm::dvec2 before = plan_at({250, 100});
  sink.pinch(3.0f, {250, 100}, {260, 120});
  const glm::dvec2 after = plan_at({260, 120});
  EXPECT_NEAR(before.x, after.x, 1e-9);
  EXPECT_NEAR(before.y, after.y, 1e-9);
  for (int i = 0; i < 50; ++i) sink.pinch(10.0f, {200, 150}, {200, 150});
  EXPECT_DOUBLE_EQ(scale, 50.0);
  for (int i = 0; i < 50; ++i) sink.pinch(0.1f, {200, 150}, {200, 150});
  EXPECT_DOUBLE_EQ(scale, 0.00001);
  const double x0 = cx;
  sink.drag({0, 0}, {10, 10}, {20, 10});
  EXPECT_DOUBLE_EQ(cx, x0 - 10 / scale);
}

TEST(TouchGestures, PlanStepsPanUnderOneFingerAndPinchUnderTwo) {
  TouchGestures g;
  std::array<double, 2> c{1000, 2000};
  double scale = 0.5;
  const ScreenRect r{{0, 0}, {400, 300}};
  g.touches = {{0, 1, {100, 100}}};
  // No gesture began on the canvas: nothing moves.
  g.move_plan(0, {150, 100}, c, scale, r);
  EXPECT_EQ(c, (std::array<double, 2>{1000, 2000}));
  g.press = {{150, 100}, 0.0};
  // Within 8 points of the press the drag has not started.
  g.move_plan(0, {155, 104}, c, scale, r);
  EXPECT_FALSE(g.dragging);
  // The first step runs from the press position, later ones from the last.
  g.move_plan(0, {170, 90}, c, scale, r);
  EXPECT_TRUE(g.dragging);
  EXPECT_DOUBLE_EQ(c[0], 1000 - 20 / 0.5);
  EXPECT_DOUBLE_EQ(c[1], 2000 + -10 / 0.5);
  g.move_plan(0, {180, 90}, c, scale, r);
  EXPECT_DOUBLE_EQ(c[0], 1000 - 30 / 0.5);
  // A second finger pinches: twice as far apart, twice the scale.
  g.touches.push_back({0, 2, {270, 90}});
  g.move_plan(1, {360, 90}, c, scale, r);
  EXPECT_DOUBLE_EQ(scale, 1.0);
}

TEST(TouchCanvas, OneFingerStepOrbitsTwoFingerStepZooms) {
  SceneModel model = test_models::boxes_model({{1, {0, 0, 0}, {6, 6, 6}}});
  View3dState state = new_view3d_state_for_model(model);
  (void)build_scene3d(model, state, plan_edges_for(*model.geometry));
  View3d view;
  const ScreenRect rect{{0, 0}, {400, 300}};
  view.aspect = 400.0f / 300.0f;
  reset_camera_to_model(state, view, model);
  View3dTouchSink sink(state, view, rect);
  TouchGestures g;
  g.touches = {{0, 1, {50, 250}}};
  g.press = {{50, 250}, 0.0};
  const float yaw = view.yaw, distance = view.distance;
  g.move_3d(0, {90, 250}, sink);
  EXPECT_NE(view.yaw, yaw);
  EXPECT_EQ(view.distance, distance);
  g.touches.push_back({0, 2, {150, 250}});
  g.move_3d(1, {250, 250}, sink);
  EXPECT_LT(view.distance, distance);
}

TEST(TouchCanvas, TapSelectsDoubleTapOnEmptySpaceFitsDragOrbits) {
  SceneModel model = test_models::boxes_model({{1, {0, 0, 0}, {6, 6, 6}}});
  View3dState state = new_view3d_state_for_model(model);
  (void)build_scene3d(model, state, plan_edges_for(*model.geometry));
  View3d view;
  const ScreenRect rect{{0, 0}, {400, 300}};
  view.aspect = 400.0f / 300.0f;
  reset_camera_to_model(state, view, model);
  TouchGestures gestures;
  PointerTracker pointer;
  std::uint64_t number = 1;
  double time = 3.0;
  const auto frame = [&](std::vector<TouchEvent> events, double dt = 0.05) {
    TouchFrame tf;
    tf.frame = ++number;
    tf.time = time += dt;
    tf.events = std::move(events);
    tf.canvas = rect;
    CanvasFrameOptions options;
    options.touch = &gestures;
    options.touch_frame = &tf;
    options.touch_mode = true;
    const CanvasFrameInput in = pointer.frame(rect, time, {});
    return run_canvas3d_frame(state, view, model, {}, rect, in, options);
  };
  const glm::vec2 centre{200, 150};
  frame({Fingers::ev(Phase::Start, centre)});
  CanvasFrame f = frame({Fingers::ev(Phase::End, centre)});
  EXPECT_EQ(f.pick.kind, CanvasPick::Kind::Single);
  EXPECT_EQ(f.pick.element, 1);
  EXPECT_EQ(state.primary_click.flag, 1u);
  // A double tap on empty space fits the view and selects nothing.
  view.distance = 3000;
  frame({Fingers::ev(Phase::Start, {10, 290})}, 1.0);
  frame({Fingers::ev(Phase::End, {10, 290})});
  frame({Fingers::ev(Phase::Start, {12, 290})});
  f = frame({Fingers::ev(Phase::End, {12, 290})});
  EXPECT_EQ(f.pick.kind, CanvasPick::Kind::Nothing);
  View3d fitted = view;
  zoom_to_fit(state, fitted, model);
  EXPECT_FLOAT_EQ(view.distance, fitted.distance);
  // A one-finger drag orbits at 0.008 rad per point; the moving camera
  // gets a smaller single-sampled picture, the full one after it settles.
  const float yaw = view.yaw;
  frame({Fingers::ev(Phase::Start, {100, 100})}, 1.0);
  f = frame({Fingers::ev(Phase::Move, {150, 100})});
  EXPECT_NEAR(view.yaw, yaw - 50 * kOrbitRate, 1e-5);
  EXPECT_TRUE(f.single_sample);
  EXPECT_EQ(f.size_mode, 1u);
  EXPECT_EQ(f.pixel_budget, 900'000u);
  frame({Fingers::ev(Phase::End, {150, 100})});
  f = frame({}, 0.3);
  EXPECT_FALSE(f.single_sample);
  EXPECT_EQ(f.pixel_budget, 2'000'000u);
  // A pinch to twice the finger distance halves the camera distance.
  const float d = view.distance;
  frame({Fingers::ev(Phase::Start, {150, 150}, 1), Fingers::ev(Phase::Start, {250, 150}, 2)}, 1.0);
  frame({Fingers::ev(Phase::Move, {350, 150}, 2)});
  EXPECT_NEAR(view.distance, d / 2, 1e-3);
}

}  // namespace
}  // namespace dorvek
