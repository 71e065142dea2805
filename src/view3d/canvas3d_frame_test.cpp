// The 3D canvas's input handling, driven as a user drives it: raw pointer,
// wheel and key events replayed through the pointer tracker, frame by frame,
// against a small model of boxes. No window and no GPU.

#include "src/view3d/canvas3d_frame.hpp"

#include <cmath>
#include <functional>
#include <numbers>

#include <glm/geometric.hpp>
#include <gtest/gtest.h>

#include "src/i18n/language.hpp"
#include "src/i18n/tr.hpp"
#include "src/view3d/camera_framing.hpp"
#include "src/view3d/linked_edges_3d.hpp"
#include "src/view3d/marked_box.hpp"
#include "src/view3d/nav_cube.hpp"
#include "src/view3d/scene3d.hpp"
#include "src/view3d/section_box_ops.hpp"
#include "src/view3d/section_handles.hpp"
#include "src/view3d/test_models.hpp"

namespace dorvek {
namespace {

using Kind = CanvasEvent::Kind;

// A canvas of 400 × 300 points at (20, 30) of the window, with a clock.
struct Harness {
  SceneModel model;
  View3dState state;
  View3d view;
  PointerTracker tracker;
  ScreenRect rect{{20, 30}, {420, 330}};
  HiddenSet hidden;
  double time = 10.0;
  KeyModifiers mods;
  CanvasFrame last;

  explicit Harness(SceneModel m) : model(std::move(m)) {
    state = new_view3d_state_for_model(model);
    (void)build_scene3d(model, state, plan_edges_for(*model.geometry));
    view.aspect = rect.width() / rect.height();
    reset_camera_to_model(state, view, model);
    zoom_to_box(state, view, model.all_elements_box());
  }

  CanvasFrame& frame(std::vector<CanvasEvent> events = {}, double dt = 1.0 / 60) {
    time += dt;
    for (auto& e : events) e.modifiers = mods;
    const CanvasFrameInput in = tracker.frame(rect, time, events);
    last = run_canvas3d_frame(state, view, model, hidden, rect, in);
    return last;
  }
  static CanvasEvent ev(Kind k, glm::vec2 p, MouseButton b = MouseButton::Primary) {
    CanvasEvent e;
    e.kind = k;
    e.position = p;
    e.button = b;
    return e;
  }
  CanvasFrame& move(glm::vec2 p, double dt = 1.0 / 60) { return frame({ev(Kind::Move, p)}, dt); }
  CanvasFrame& click(glm::vec2 p, MouseButton b = MouseButton::Primary) {
    frame({ev(Kind::Move, p), ev(Kind::Press, p, b)});
    return frame({ev(Kind::Release, p, b)});
  }
  // Press at a, move in `steps` frames to b, release: the picks of every frame.
  std::vector<CanvasPick> drag(glm::vec2 a, glm::vec2 b, MouseButton button = MouseButton::Primary,
                               int steps = 4) {
    std::vector<CanvasPick> picks;
    picks.push_back(frame({ev(Kind::Move, a), ev(Kind::Press, a, button)}).pick);
    for (int i = 1; i <= steps; ++i)
      picks.push_back(move(a + (b - a) * (float(i) / float(steps))).pick);
    picks.push_back(frame({ev(Kind::Release, b, button)}).pick);
    return picks;
  }
  glm::vec2 screen_of(std::int64_t id) const {
    const SceneBox b = state.to_scene(model.elements.at(id).box);
    const glm::mat4 P = view.view_projection(rect.width() / rect.height());
    return *project_to_rect(P, rect, (b.min + b.max) * 0.5f);
  }
  glm::vec2 top_centre_of(std::int64_t id) const {
    const SceneBox b = state.to_scene(model.elements.at(id).box);
    const glm::mat4 P = view.view_projection(rect.width() / rect.height());
    glm::vec3 c = (b.min + b.max) * 0.5f;
    c.z = b.max.z;
    return *project_to_rect(P, rect, c);
  }
};

SceneModel three_boxes() {
  auto m = test_models::boxes_model(
      {{100, {0, 0, 0}, {12, 8, 1}}, {200, {1, 1, 1}, {4, 4, 6}}, {300, {7, 2, 1}, {11, 7, 3}}});
  m.elements.at(200).category_label = "Стены";
  m.elements.at(200).display_name = "Wall A";
  m.elements.at(300).category_label = "Стены";
  m.elements.at(300).display_name = "Wall B";
  return m;
}

// Two walls one behind the other, seen straight from the front.
SceneModel two_walls_in_line() {
  auto m = test_models::boxes_model({{1, {0, 0, 0}, {10, 1, 6}}, {2, {0, 4, 0}, {10, 5, 6}}});
  m.elements.at(1).display_name = "Front";
  m.elements.at(2).display_name = "Back";
  return m;
}

TEST(CanvasPointer, ClicksDragsAndDoubleClicks) {
  PointerTracker t;
  const ScreenRect r{{0, 0}, {100, 100}};
  using H = Harness;
  // A press released within the threshold is a click, not a drag.
  auto in = t.frame(r, 1.0, {H::ev(Kind::Press, {10, 10}), H::ev(Kind::Move, {14, 13})});
  EXPECT_FALSE(in.drag_started);
  in = t.frame(r, 1.1, {H::ev(Kind::Release, {14, 13})});
  EXPECT_TRUE(in.clicked);
  EXPECT_EQ(*in.interact_position, glm::vec2(14, 13));
  // Past 6 points the press becomes a drag that keeps the whole movement.
  t.frame(r, 2.0, {H::ev(Kind::Press, {10, 10})});
  in = t.frame(r, 2.1, {H::ev(Kind::Move, {20, 10})});
  EXPECT_TRUE(in.drag_started && in.dragged);
  EXPECT_EQ(in.drag_delta, glm::vec2(10, 0));
  EXPECT_EQ(in.press_origin, glm::vec2(10, 10));
  in = t.frame(r, 2.2, {H::ev(Kind::Move, {25, 12})});
  EXPECT_EQ(in.drag_delta, glm::vec2(5, 2));
  in = t.frame(r, 2.3, {H::ev(Kind::Release, {25, 12})});
  EXPECT_TRUE(in.drag_stopped);
  EXPECT_FALSE(in.clicked);
  // Two middle clicks within 0.3 s are a double click; a slow pair is not.
  const auto middle_click = [&](double at) {
    t.frame(r, at, {H::ev(Kind::Press, {50, 50}, MouseButton::Middle)});
    return t.frame(r, at + 0.05, {H::ev(Kind::Release, {50, 50}, MouseButton::Middle)});
  };
  EXPECT_FALSE(middle_click(5.0).middle_double_clicked);
  EXPECT_TRUE(middle_click(5.2).middle_double_clicked);
  EXPECT_FALSE(middle_click(6.0).middle_double_clicked);
  EXPECT_FALSE(middle_click(7.0).middle_double_clicked);
  // Where the window counted the clicks from the events' own times, its
  // count decides: a double click read by frames a second apart is one.
  const auto counted_middle_click = [&](double at, int clicks) {
    CanvasEvent press = H::ev(Kind::Press, {50, 50}, MouseButton::Middle);
    press.clicks = clicks;
    t.frame(r, at, {press});
    return t.frame(r, at + 0.5, {H::ev(Kind::Release, {50, 50}, MouseButton::Middle)});
  };
  EXPECT_FALSE(counted_middle_click(10.0, 1).middle_double_clicked);
  EXPECT_TRUE(counted_middle_click(11.0, 2).middle_double_clicked);
  EXPECT_FALSE(counted_middle_click(12.0, 3).middle_double_clicked);
  EXPECT_FALSE(counted_middle_click(13.0, 1).middle_double_clicked);
  // A press outside the canvas never becomes the canvas's click; the wheel
  // counts only over the canvas.
  t.frame(r, 8.0, {H::ev(Kind::Press, {150, 10})});
  in = t.frame(r, 8.1, {H::ev(Kind::Release, {50, 10})});
  EXPECT_FALSE(in.clicked);
  CanvasEvent wheel = H::ev(Kind::Wheel, {});
  wheel.scroll = 50;
  in = t.frame(r, 8.2, {H::ev(Kind::Move, {150, 10}), wheel});
  EXPECT_EQ(in.scroll_y, 0.0f);
  EXPECT_FALSE(in.hovered);
  in = t.frame(r, 8.3, {H::ev(Kind::Move, {50, 10}), wheel});
  EXPECT_EQ(in.scroll_y, 50.0f);
  // Another window on top: not hovered, and its presses are not ours.
  in = t.frame(r, 8.4, {H::ev(Kind::Press, {50, 50})}, true);
  EXPECT_FALSE(in.hovered);
  in = t.frame(r, 8.5, {H::ev(Kind::Release, {50, 50})});
  EXPECT_FALSE(in.clicked);
}

// The hold of a click counts only what the frames show the button surely
// held: a frame's events came at any time after the frame before began.
TEST(CanvasPointer, AClickIsHeldNoLongerThanItsDurationBySlowFrames) {
  struct Case {
    const char* what;
    std::vector<double> frames;  // the press's frame, frames between, the release's
    bool click;
  };
  const Case cases[] = {
      {"a quick click over one slow frame", {1.0, 2.2}, true},
      {"a quick click over two slow frames", {1.0, 1.7, 2.4}, true},
      {"held over fast frames past the duration", {1.0, 1.3, 1.6, 1.9, 1.95}, false},
      {"held through a slow frame past the duration", {1.0, 1.9, 2.0}, false},
  };
  const ScreenRect r{{0, 0}, {100, 100}};
  using H = Harness;
  for (const Case& c : cases) {
    for (const MouseButton button : {MouseButton::Primary, MouseButton::Secondary}) {
      SCOPED_TRACE(std::string(c.what) +
                   (button == MouseButton::Primary ? " (primary)" : " (secondary)"));
      PointerTracker t;
      t.frame(r, c.frames.front() - 1.0 / 60, {H::ev(Kind::Move, {40, 40})});
      t.frame(r, c.frames.front(), {H::ev(Kind::Press, {40, 40}, button)});
      for (std::size_t i = 1; i + 1 < c.frames.size(); ++i) t.frame(r, c.frames[i], {});
      const CanvasFrameInput in =
          t.frame(r, c.frames.back(), {H::ev(Kind::Release, {40, 40}, button)});
      EXPECT_EQ(button == MouseButton::Primary ? in.clicked : in.secondary_clicked, c.click);
      EXPECT_FALSE(in.drag_stopped);
    }
  }
}

TEST(CanvasNavigation, AltDragOrbitsMiddleDragPansPitchClamped) {
  Harness h(three_boxes());
  const float yaw = h.view.yaw, pitch = h.view.pitch;
  h.mods.alt = true;
  h.drag({200, 150}, {250, 170});
  EXPECT_NEAR(h.view.yaw, yaw - 50 * kOrbitRate, 1e-5);
  EXPECT_NEAR(h.view.pitch, pitch + 20 * kOrbitRate, 1e-5);
  // However far the pointer goes, the pitch stays within ±1.55; yaw is not wrapped.
  h.drag({200, 150}, {200, 150 + 5000});
  EXPECT_FLOAT_EQ(h.view.pitch, kPitchLimit);
  h.drag({200, 320}, {200, 40}, MouseButton::Primary, 40);
  h.drag({200, 320}, {200, 40}, MouseButton::Primary, 40);
  EXPECT_FLOAT_EQ(h.view.pitch, -kPitchLimit);
  h.mods = {};
  // Middle drag pans: the target moves against the pointer by the pan scale.
  const glm::vec3 target = h.view.target;
  const CameraAxes axes = h.view.camera_rotation();
  h.drag({200, 150}, {230, 150}, MouseButton::Middle);
  const float s = 2 * 0.41421357f * h.view.distance / h.rect.height();
  EXPECT_LT(glm::length(h.view.target - (target - 30 * s * axes.right)), 1e-3f);
  // Shift with the middle button orbits.
  h.mods.shift = true;
  const float yaw2 = h.view.yaw;
  h.drag({200, 150}, {210, 150}, MouseButton::Middle);
  EXPECT_NEAR(h.view.yaw, yaw2 - 10 * kOrbitRate, 1e-5);
}

// Outside touch mode too, a camera in motion gets single-sampled pictures
// (multisampling costs a software rasteriser about four times as much), and
// the multisampled one comes by itself once the camera has rested.
TEST(CanvasNavigation, AMovingCameraIsDrawnSingleSampledUntilItRests) {
  struct Motion {
    const char* name;
    std::function<void(Harness&)> act;  // one or more frames that move the camera
  };
  const std::vector<Motion> motions{
      {"Alt drag orbit",
       [](Harness& h) {
         h.mods.alt = true;
         h.frame({Harness::ev(Kind::Move, {200, 150}), Harness::ev(Kind::Press, {200, 150})});
         h.move({230, 160});
         h.move({260, 170});
       }},
      {"middle drag pan",
       [](Harness& h) {
         h.frame({Harness::ev(Kind::Move, {200, 150}),
                  Harness::ev(Kind::Press, {200, 150}, MouseButton::Middle)});
         h.move({240, 150});
       }},
      {"wheel",
       [](Harness& h) {
         CanvasEvent wheel = Harness::ev(Kind::Wheel, {220, 180});
         wheel.scroll = 50;
         h.frame({Harness::ev(Kind::Move, {220, 180}), wheel});
       }},
      {"a jump by a command",
       [](Harness& h) {
         h.view.distance *= 2;
         h.frame();
       }},
      {"a section box put on",
       [](Harness& h) {
         SectionBox box;
         box.centre = glm::vec3(0);
         box.min = glm::vec3(-2);
         box.max = glm::vec3(2);
         h.view.section_box = box;
         h.frame();
       }},
  };
  for (const Motion& m : motions) {
    SCOPED_TRACE(m.name);
    Harness h(three_boxes());
    EXPECT_FALSE(h.frame().single_sample) << "a first picture is drawn at full quality";
    EXPECT_FALSE(h.move({30, 40}).single_sample) << "the pointer alone moves no camera";
    m.act(h);
    EXPECT_TRUE(h.last.single_sample);
    EXPECT_EQ(h.last.size_mode, 0u) << "outside touch mode the picture keeps the canvas's size";
    ASSERT_TRUE(h.last.repaint_after);
    EXPECT_LE(*h.last.repaint_after, kCameraSettleSeconds);
    EXPECT_TRUE(h.frame({}, 0.05).single_sample) << "still settling";
    EXPECT_FALSE(h.frame({}, kCameraSettleSeconds).single_sample) << "at rest";
  }
}

TEST(CanvasNavigation, LockedViewPansInsteadOfOrbiting) {
  Harness h(three_boxes());
  h.view.locked = true;
  const float yaw = h.view.yaw;
  const glm::vec3 target = h.view.target;
  h.mods.alt = true;
  h.drag({200, 150}, {250, 150});
  EXPECT_EQ(h.view.yaw, yaw);
  EXPECT_NE(h.view.target, target);
  h.mods = {};
  h.mods.shift = true;
  const glm::vec3 t2 = h.view.target;
  h.drag({200, 150}, {200, 190}, MouseButton::Middle);
  EXPECT_EQ(h.view.yaw, yaw);
  EXPECT_NE(h.view.target, t2);
}

// A linked element has no slot in the scene: its box is outlined over the
// picture, all twelve edges in view, and goes when the mark is dropped.
TEST(CanvasOverlays, TheMarkedBoxIsOutlinedInOrange) {
  Harness h(three_boxes());
  const auto orange_lines = [&] {
    std::size_t count = 0;
    for (const OverlayShape& shape : h.frame().overlay.shapes) {
      if (shape.kind != OverlayShape::Kind::Polyline || !(shape.stroke == kMarkedBoxColour))
        continue;
      ++count;
      for (const glm::vec2& p : shape.points) {
        EXPECT_TRUE(p.x >= h.rect.min.x && p.x <= h.rect.max.x && p.y >= h.rect.min.y &&
                    p.y <= h.rect.max.y)
            << p.x << ", " << p.y;
      }
    }
    return count;
  };
  EXPECT_EQ(orange_lines(), 0u);
  const ModelBox all = h.model.all_elements_box();
  h.state.marked_box = ModelBox{all.min, {all.min[0] + 1, all.min[1] + 1, all.min[2] + 1}};
  EXPECT_EQ(orange_lines(), 12u);
  h.state.marked_box.reset();
  EXPECT_EQ(orange_lines(), 0u);
}

// While the links window waits for a linked element, a click takes the
// line seen there: a linked line behind the host's box is hidden by it on
// the view, so the click on the box takes the line in front, or none; past
// the box's outline the line behind is seen and taken.
TEST(CanvasOverlays, ALinkedPickTakesOnlyALineTheHostDoesNotHide) {
  Harness h(test_models::boxes_model({{100, {0, 0, 0}, {10, 10, 10}}}));
  h.view.distance *= 3;  // the box small in the view, the lines' ends in it too
  const SceneBox box = h.state.to_scene(h.model.elements.at(100).box);
  const glm::vec3 centre = (box.min + box.max) * 0.5f;
  const glm::vec3 towards_eye = glm::normalize(h.view.eye() - centre);
  const glm::vec3 across = glm::normalize(glm::cross(towards_eye, glm::vec3(0, 0, 1)));
  const float radius = glm::length(box.max - box.min) * 0.5f;
  const auto feet = [&](const glm::vec3& scene) {
    return LinkedPoint{scene.x + h.state.scene_origin[0], scene.y + h.state.scene_origin[1],
                       scene.z + h.state.scene_origin[2]};
  };
  // Through the centre's line of sight, `along` towards the eye.
  const auto line = [&](float along) {
    const glm::vec3 mid = centre + towards_eye * along;
    return std::pair{feet(mid - across * (3 * radius)), feet(mid + across * (3 * radius))};
  };
  const auto behind = line(-(radius + 1)), front = line(radius + 1);
  const auto edges_of = [&](bool with_front) {
    auto edges = std::make_shared<LinkedEdges>();
    // The hidden line first: without the host's depth it would win the tie.
    edges->add("a", 2, {behind}, behind.first, behind.second);
    if (with_front) edges->add("a", 1, {front}, front.first, front.second);
    return edges;
  };
  const LinkedProjector project = linked_projector_3d(h.state, h.view, h.rect);
  const glm::vec2 on_box = *project(feet(centre));

  h.state.linked_edges = edges_of(true);
  h.state.linked_pick_for = "a";
  h.click(on_box);
  EXPECT_EQ(h.state.linked_pick, (LinkedEdgeHit{"a", 1})) << "the line in front";
  EXPECT_FALSE(h.state.linked_pick_for);

  h.state.linked_edges = edges_of(false);
  h.state.linked_pick.reset();
  h.state.linked_pick_for = "a";
  h.click(on_box);
  EXPECT_FALSE(h.state.linked_pick) << "the box hides the line behind it";
  EXPECT_TRUE(h.state.linked_pick_for) << "and the wait goes on";

  const glm::vec3 past = centre - towards_eye * (radius + 1) + across * (2.5f * radius);
  const std::optional<glm::vec2> off_box = project(feet(past));
  ASSERT_TRUE(off_box);
  ASSERT_TRUE(off_box->x > h.rect.min.x && off_box->x < h.rect.max.x && off_box->y > h.rect.min.y &&
              off_box->y < h.rect.max.y)
      << off_box->x << ", " << off_box->y;
  h.click(*off_box);
  EXPECT_EQ(h.state.linked_pick, (LinkedEdgeHit{"a", 2})) << "seen past the box";
}

TEST(CanvasNavigation, WheelZoomLimits) {
  Harness h(three_boxes());
  const auto wheel = [&](float v) {
    CanvasEvent e = Harness::ev(Kind::Wheel, {220, 180});
    e.scroll = v;
    h.frame({Harness::ev(Kind::Move, {220, 180}), e});
  };
  float d = h.view.distance;
  wheel(100);  // one step towards the model
  EXPECT_NEAR(h.view.distance, d * (1 - 0.0015f * 100), 1e-3);
  d = h.view.distance;
  wheel(100000);  // never more than a factor of 2 per frame
  EXPECT_FLOAT_EQ(h.view.distance, d * 0.5f);
  d = h.view.distance;
  wheel(-100000);
  EXPECT_FLOAT_EQ(h.view.distance, d * 2.0f);
  for (int i = 0; i < 40; ++i) wheel(100000);
  EXPECT_FLOAT_EQ(h.view.distance, kMinDistance);
  for (int i = 0; i < 40; ++i) wheel(-100000);
  EXPECT_FLOAT_EQ(h.view.distance, kMaxDistance);
}

TEST(CanvasNavigation, OrthographicWheelKeepsThePointUnderThePointer) {
  Harness h(three_boxes());
  h.view.orthographic = true;
  const glm::vec2 p{100, 90};
  const auto world_under = [&] {
    const glm::mat4 inv = glm::inverse(h.view.view_projection(h.rect.width() / h.rect.height()));
    const float nx = 2 * (p.x - h.rect.min.x) / h.rect.width() - 1;
    const float ny = 1 - 2 * (p.y - h.rect.min.y) / h.rect.height();
    const glm::vec4 w = inv * glm::vec4(nx, ny, 0.5f, 1);
    const glm::vec3 q = glm::vec3(w) / w.w;
    // Project onto the plane through the target facing the camera.
    const glm::vec3 f = normalize_or_zero(h.view.target - h.view.eye());
    return q - f * glm::dot(q - h.view.target, f);
  };
  const glm::vec3 before = world_under();
  CanvasEvent e = Harness::ev(Kind::Wheel, p);
  e.scroll = 200;
  h.frame({Harness::ev(Kind::Move, p), e});
  EXPECT_LT(glm::length(world_under() - before), 1e-3f * h.view.distance);
}

TEST(CanvasNavigation, MiddleDoubleClickResetsEvenWhenFitIsRequested) {
  Harness h(three_boxes());
  View3d reset = h.view;
  reset_camera_to_model(h.state, reset, h.model);
  h.view.yaw = 0.3f;
  h.view.distance = 999;
  h.click({200, 150}, MouseButton::Middle);
  h.view.fit_requested = true;
  h.frame({Harness::ev(Kind::Press, {200, 150}, MouseButton::Middle)});
  h.frame({Harness::ev(Kind::Release, {200, 150}, MouseButton::Middle)});
  EXPECT_FALSE(h.view.fit_requested);
  EXPECT_FLOAT_EQ(h.view.yaw, reset.yaw);
  EXPECT_FLOAT_EQ(h.view.distance, reset.distance);
}

TEST(CanvasNavigation, ZeroHeightCanvasStaysFinite) {
  Harness h(three_boxes());
  h.rect = {{0, 0}, {300, 0}};
  const CanvasFrame& f = h.frame();
  EXPECT_EQ(f.picture_height, 1u);
  EXPECT_EQ(f.picture_width, 300u);
  EXPECT_FLOAT_EQ(h.view.aspect, 300.0f);
  pan_camera(h.view, h.rect, 5, 5);
  EXPECT_TRUE(std::isfinite(h.view.target.x) && std::isfinite(h.view.target.z));
}

TEST(CanvasClicks, ClickPicksTheElementUnderThePointer) {
  Harness h(three_boxes());
  const glm::vec2 p = h.top_centre_of(200);
  CanvasPick pick = h.click(p).pick;
  EXPECT_EQ(pick.kind, CanvasPick::Kind::Single);
  EXPECT_EQ(pick.element, 200);
  EXPECT_EQ(h.state.primary_click.flag, 1u);
  EXPECT_EQ(h.state.primary_click.position, p);
  // The click records live one frame.
  h.frame();
  EXPECT_EQ(h.state.primary_click.flag, 0u);
  // Empty space: a Single without an element.
  pick = h.click({30, 320}).pick;
  EXPECT_EQ(pick.kind, CanvasPick::Kind::Single);
  EXPECT_FALSE(pick.element);
  // A secondary click leaves the context-menu record, on an element or not.
  h.click(p, MouseButton::Secondary);
  EXPECT_EQ(h.state.secondary_click.kind, 1);
  EXPECT_EQ(h.state.secondary_click.element, 200);
  h.click({30, 320}, MouseButton::Secondary);
  EXPECT_EQ(h.state.secondary_click.kind, 0);
  h.frame();
  EXPECT_EQ(h.state.secondary_click.kind, -1);
  // Hidden elements are never picked; the model hidden picks nothing.
  h.hidden.insert(200);
  EXPECT_NE(h.click(p).pick.element, 200);
  h.hidden.clear();
  h.state.model_opacity = 0;
  EXPECT_FALSE(h.click(p).pick.element);
}

TEST(CanvasClicks, OverlayTakesItsOwnClicks) {
  Harness h(three_boxes());
  const glm::vec2 c = nav_cube_centre(h.rect);
  // A click on the cube's area neither picks nor leaves a click record.
  const CanvasPick pick = h.click({c.x + 40, c.y + 40}).pick;
  EXPECT_EQ(pick.kind, CanvasPick::Kind::Nothing);
  EXPECT_EQ(h.state.primary_click.flag, 0u);
  // The fit button frames the model.
  h.view.distance = 5000;
  h.click({c.x + 55, c.y + 70});
  View3d fitted = h.view;
  zoom_to_fit(h.state, fitted, h.model);
  EXPECT_FLOAT_EQ(h.view.distance, fitted.distance);
  // Dragging on the cube orbits at its faster rate.
  const float yaw = h.view.yaw;
  h.drag({c.x, c.y + 30}, {c.x + 20, c.y + 30});
  EXPECT_NEAR(h.view.yaw, yaw - 20 * kCubeOrbitRate, 1e-5);
  // A locked view has no overlay: the same click is an ordinary pick.
  h.view.locked = true;
  h.click({c.x + 40, c.y + 40});
  EXPECT_EQ(h.state.primary_click.flag, 1u);
}

TEST(CanvasNavCube, FaceClicksSetTheDirection) {
  Harness h(three_boxes());
  const glm::vec2 c = nav_cube_centre(h.rect);
  // The front-most face sits under the cube centre; "Слева" from the left.
  h.view.yaw = std::numbers::pi_v<float> + 0.3f;
  h.view.pitch = 0.2f;
  h.click(c);
  EXPECT_FLOAT_EQ(h.view.yaw, std::numbers::pi_v<float>);
  EXPECT_FLOAT_EQ(h.view.pitch, 0.0f);
  // From the top: the top face with its label, the front a sliver without.
  h.view.yaw = -0.2f;
  h.view.pitch = 1.2f;
  h.click(c);
  EXPECT_FLOAT_EQ(h.view.yaw, -std::numbers::pi_v<float> / 2);
  EXPECT_FLOAT_EQ(h.view.pitch, 1.55f);
  const CanvasFrame& f = h.frame();
  int faces = 0;
  std::vector<std::string> labels;
  for (const OverlayShape& s : f.overlay.shapes) {
    if (s.kind == OverlayShape::Kind::Polygon && s.stroke == Rgba8{140, 140, 140, 255}) ++faces;
    if (s.kind == OverlayShape::Kind::Text && s.text_size == 9.5f) labels.push_back(s.text);
  }
  EXPECT_EQ(faces, 2);
  // The top face's label, in the interface language of the run.
  EXPECT_EQ(labels, std::vector<std::string>{std::string(tr("Сверху"))});
}

TEST(CanvasRectangle, WindowAndCrossingSelection) {
  Harness h(three_boxes());
  const glm::vec2 a = h.screen_of(200), b = h.screen_of(300);
  // Window mode (left to right) around box 200 only: its box lies inside.
  std::vector<CanvasPick> picks =
      h.drag(h.rect.min + glm::vec2(2, 2), h.rect.max - glm::vec2(2, 2));
  EXPECT_EQ(picks.back().kind, CanvasPick::Kind::Set);
  EXPECT_EQ(picks.back().elements, (std::set<std::int64_t>{100, 200, 300}));
  // A small rectangle around one box's middle: window mode takes nothing,
  // crossing mode (right to left) takes the box whose faces cross it.
  const glm::vec2 d{3, 3};
  picks = h.drag(a - d, a + d);
  EXPECT_TRUE(picks.back().elements.empty());
  EXPECT_EQ(picks.back().kind, CanvasPick::Kind::Set);
  picks = h.drag(b + d, b - d);
  EXPECT_TRUE(picks.back().elements.contains(300));
  EXPECT_FALSE(picks.back().elements.contains(200));
  // While dragging the outline shows: solid for window, dashed for crossing.
  h.frame({Harness::ev(Kind::Move, {60, 60}), Harness::ev(Kind::Press, {60, 60})});
  h.move({120, 120});
  bool solid = false;
  for (const auto& s : h.last.overlay.shapes)
    solid |=
        s.kind == OverlayShape::Kind::Polyline && s.closed && s.stroke == Rgba8{0, 90, 200, 255};
  EXPECT_TRUE(solid);
  h.frame({Harness::ev(Kind::Release, {120, 120})});
  // Hidden elements and elements outside the section box are not selected.
  h.hidden.insert(200);
  picks = h.drag(h.rect.min + glm::vec2(2, 2), h.rect.max - glm::vec2(2, 2));
  EXPECT_EQ(picks.back().elements, (std::set<std::int64_t>{100, 300}));
  h.hidden.clear();
  SectionBox box;
  box.centre = h.state.to_scene(std::array<double, 3>{2.5, 2.5, 3.5});
  box.min = glm::vec3(-2);
  box.max = glm::vec3(2);
  h.view.section_box = box;
  picks = h.drag(h.rect.min + glm::vec2(2, 2), h.rect.max - glm::vec2(2, 2));
  EXPECT_EQ(picks.back().elements, (std::set<std::int64_t>{200}));
  // No rectangle while the model is hidden.
  h.view.section_box.reset();
  h.state.model_shown = false;
  picks = h.drag(h.rect.min + glm::vec2(2, 2), h.rect.max - glm::vec2(2, 2));
  EXPECT_EQ(picks.back().kind, CanvasPick::Kind::Nothing);
}

TEST(CanvasHover, RestShowsCandidatesAndTabCycles) {
  Harness h(two_walls_in_line());
  h.view.yaw = -std::numbers::pi_v<float> / 2;  // from the front (−y), the near wall first
  h.view.pitch = 0;
  h.view.target = h.state.to_scene(std::array<double, 3>{5, 2.5, 3});
  h.view.distance = 40;
  const glm::vec2 p = (h.rect.min + h.rect.max) * 0.5f;
  CanvasFrame& f = h.move(p);
  EXPECT_EQ(f.repaint_after, kHoverRepaintSeconds);
  EXPECT_FALSE(h.state.hovered);
  h.move(p + glm::vec2(1, 0), 0.05);  // still resting (under 2 points)
  EXPECT_FALSE(h.state.hovered);
  h.move(p + glm::vec2(1, 0), 0.1);
  EXPECT_EQ(h.state.hovered, 1);
  ASSERT_EQ(h.state.hover_candidates, (std::vector<std::int64_t>{1, 2}));
  const auto tooltip = [&] {
    for (const auto& s : h.last.overlay.shapes)
      if (s.kind == OverlayShape::Kind::Tooltip) return s.text;
    return std::string();
  };
  EXPECT_EQ(tooltip(), "[1/2] Front  (Tab)");
  h.frame({Harness::ev(Kind::Tab, p)});
  EXPECT_EQ(h.state.hovered, 2);
  EXPECT_EQ(tooltip(), "[2/2] Back  (Tab)");
  // A click within 6 points selects the candidate shown.
  EXPECT_EQ(h.click(p + glm::vec2(3, 0)).pick.element, 2);
  // Tab after the pointer moved off the pick point lists afresh there and
  // moves to the second entry.
  h.frame({Harness::ev(Kind::Tab, p + glm::vec2(3, 0))});
  EXPECT_EQ(h.state.hovered, 2);
  EXPECT_EQ(h.state.hover_position, p + glm::vec2(3, 0));
  // Moving more than 6 points away drops the candidates.
  h.move(p + glm::vec2(12, 0));
  EXPECT_FALSE(h.state.hovered);
  EXPECT_TRUE(h.state.hover_candidates.empty());
  // Tab on a fresh rest computes the list and moves straight to the second.
  h.frame({Harness::ev(Kind::Move, p + glm::vec2(40, 0)), Harness::ev(Kind::Tab, p)});
  EXPECT_EQ(h.state.hovered, 2);
  // Leaving the canvas clears everything.
  h.frame({Harness::ev(Kind::Leave, {})});
  EXPECT_FALSE(h.state.hovered);
  EXPECT_FALSE(h.state.hover_rest);
}

// The scene holds the Russian category label; the tooltip shows it in the
// language chosen when it is drawn, including after a switch.
TEST(CanvasHover, TooltipNamesTheCategoryInTheCurrentLanguage) {
  SceneModel m = two_walls_in_line();
  m.elements.at(1).category_label = "Стены";
  Harness h(std::move(m));
  h.view.yaw = -std::numbers::pi_v<float> / 2;
  h.view.pitch = 0;
  h.view.target = h.state.to_scene(std::array<double, 3>{5, 2.5, 3});
  h.view.distance = 40;
  const glm::vec2 p = (h.rect.min + h.rect.max) * 0.5f;
  const Language before = current_language();
  const auto rest_tooltip = [&](Language language) {
    set_current_language(language);
    h.move(p + glm::vec2(40, 0));
    h.move(p, 0.05);
    h.move(p, 0.2);
    for (const auto& s : h.last.overlay.shapes)
      if (s.kind == OverlayShape::Kind::Tooltip) return s.text;
    return std::string();
  };
  EXPECT_EQ(rest_tooltip(Language::English), "[1/2] Walls: Front  (Tab)");
  EXPECT_EQ(rest_tooltip(Language::Russian), "[1/2] Стены: Front  (Tab)");
  EXPECT_EQ(rest_tooltip(Language::German), "[1/2] Wände: Front  (Tab)");
  set_current_language(before);
}

TEST(CanvasSectionBox, FaceDragStopsShortOfTheOppositeFace) {
  Harness h(three_boxes());
  fit_section_box_to_model(h.state, h.view, h.model);
  ASSERT_TRUE(h.view.section_box);
  h.view.yaw = -std::numbers::pi_v<float> / 2;
  h.view.pitch = 0.3f;
  const glm::mat4 P = h.view.view_projection(h.rect.width() / h.rect.height());
  const SectionBox before = *h.view.section_box;
  // Grab the +x face handle (face 1) and drag it far to the left, past the −x face.
  const glm::vec2 handle = *project_to_rect(P, h.rect, before.face_center(1));
  const auto picks = h.drag(handle, handle - glm::vec2(2000, 0), MouseButton::Primary, 8);
  EXPECT_FLOAT_EQ(h.view.section_box->max.x, before.min.x + 0.1f);
  EXPECT_EQ(h.view.section_box->min, before.min);
  EXPECT_FALSE(h.state.face_drag);
  EXPECT_TRUE(h.state.handle_active);
  // The handle drag neither orbited nor selected.
  for (const CanvasPick& p : picks) EXPECT_EQ(p.kind, CanvasPick::Kind::Nothing);
  // A click on a handle clears the selection and leaves no click record.
  const glm::vec2 top = *project_to_rect(h.view.view_projection(h.rect.width() / h.rect.height()),
                                         h.rect, h.view.section_box->face_center(5));
  EXPECT_EQ(h.click(top).pick.kind, CanvasPick::Kind::Clear);
  EXPECT_EQ(h.state.primary_click.flag, 0u);
}

TEST(CanvasSectionBox, HandleRules) {
  View3d view;
  view.target = glm::vec3(0);
  view.distance = 30;
  view.yaw = -std::numbers::pi_v<float> / 2;  // from −y
  view.pitch = 0.4f;
  SectionBox box;
  box.min = glm::vec3(-2);
  box.max = glm::vec3(2);
  view.section_box = box;
  const ScreenRect r{{0, 0}, {400, 300}};
  const glm::mat4 P = view.view_projection(r.width() / r.height());
  // Face 2 (−y, towards the camera) and face 3 (+y, away) project near each
  // other; the facing one wins unless the other is 8 points closer.
  const glm::vec2 s2 = *project_to_rect(P, r, box.face_center(2));
  const glm::vec2 s3 = *project_to_rect(P, r, box.face_center(3));
  const glm::vec2 mid = (s2 + s3) * 0.5f;
  EXPECT_EQ(pick_section_handle(view, r, mid.x, mid.y, 26, 18).face, 2u);
  // Seen exactly edge-on, a face does not move.
  View3d top = view;
  top.pitch = std::numbers::pi_v<float> / 2 - 1e-7f;
  top.section_box = box;
  top.yaw = 0;
  top.pitch = 0;  // from +x: the z axis of face 4 runs up the screen, x runs along the view
  drag_section_face(top, r, 0, 50, 0);
  EXPECT_EQ(top.section_box->min.x, box.min.x);
  // A rotation across the ±π seam turns by the small angle.
  View3d turn = view;
  turn.pitch = 1.5f;
  const glm::vec2 c = *project_to_rect(turn.view_projection(r.width() / r.height()), r, box.centre);
  rotate_section_box(turn, r, c.x - 100, c.y + 1, c.x - 100, c.y - 1);
  EXPECT_LT(std::abs(turn.section_box->rotation.x), 0.05f);
  EXPECT_GT(std::abs(turn.section_box->rotation.x), 0.0f);
  // From below the box follows the pointer's turn the other way round.
  View3d below = turn;
  below.section_box = box;
  below.pitch = -1.5f;
  rotate_section_box(below, r, c.x - 100, c.y + 1, c.x - 100, c.y - 1);
  EXPECT_FLOAT_EQ(below.section_box->rotation.x, -turn.section_box->rotation.x);
  // An off-centre box turns about its own middle.
  View3d off = view;
  SectionBox shifted = box;
  shifted.max.x = 6;  // as after dragging face 1
  off.section_box = shifted;
  rotate_section_box(off, r, 10, 10, 12, 10);
  EXPECT_FLOAT_EQ(off.section_box->centre.x, 2.0f);
  EXPECT_FLOAT_EQ(off.section_box->min.x, -4.0f);
  EXPECT_FLOAT_EQ(off.section_box->max.x, 4.0f);
}

TEST(CanvasLevels, ElevationTextsAndCrowdedLabels) {
  EXPECT_EQ(level_elevation_text(0.0), "±0.000");
  EXPECT_EQ(level_elevation_text(10.0), "+3.048");
  EXPECT_EQ(level_elevation_text(-1.0), "-0.305");
  SceneModel m = three_boxes();
  m.levels = {{1, "L1", 0.0}, {2, "L2", 0.6}, {3, "L3", 1.2}};
  Harness h(std::move(m));
  h.view.locked = true;
  h.view.yaw = -std::numbers::pi_v<float> / 2;
  h.view.pitch = 0;
  h.view.distance = 200;  // levels well under 30 points apart
  const CanvasFrame& f = h.frame();
  std::vector<std::pair<std::string, TextAnchor>> names;
  std::vector<float> ticks;
  for (const OverlayShape& s : f.overlay.shapes) {
    if (s.kind == OverlayShape::Kind::Text && s.text.starts_with("L"))
      names.push_back({s.text, s.anchor});
    if (s.kind == OverlayShape::Kind::Polyline && s.points.size() == 2 &&
        s.points[0].x == s.points[1].x && s.points[0].y - s.points[1].y == 12.0f)
      ticks.push_back(s.points[0].x);
  }
  ASSERT_EQ(names.size(), 3u);
  EXPECT_EQ(names[0], (std::pair<std::string, TextAnchor>{"L1", TextAnchor::LeftTop}));
  EXPECT_EQ(names[1], (std::pair<std::string, TextAnchor>{"L2", TextAnchor::RightTop}));
  EXPECT_EQ(names[2], (std::pair<std::string, TextAnchor>{"L3", TextAnchor::LeftTop}));
  ASSERT_EQ(ticks.size(), 3u);
  EXPECT_FLOAT_EQ(ticks[2], ticks[0] - 90.0f);
  // A locked view has no navigation cube.
  for (const OverlayShape& s : f.overlay.shapes) EXPECT_NE(s.kind, OverlayShape::Kind::Icon);
}

TEST(CanvasFrameParams, DisplayOptionsAndPictureSize) {
  Harness h(three_boxes());
  CanvasFrameOptions options;
  options.pixels_per_point = 1.5f;
  const auto run = [&] {
    const CanvasFrameInput in = h.tracker.frame(h.rect, h.time += 0.02, {});
    return run_canvas3d_frame(h.state, h.view, h.model, h.hidden, h.rect, in, options);
  };
  CanvasFrame f = run();
  EXPECT_EQ(f.picture_width, 600u);
  EXPECT_EQ(f.picture_height, 450u);
  EXPECT_TRUE(f.params.show_faces && f.params.show_edges);
  h.state.edges_shown = false;
  EXPECT_FALSE(run().params.show_edges);
  h.view.visual_style = VisualStyle::EdgesOnly;
  EXPECT_TRUE(run().params.show_edges);  // edges stay when no faces are drawn
  h.view.visual_style = VisualStyle::ShadedWithEdges;
  h.state.model_shown = false;
  f = run();
  EXPECT_FALSE(f.params.show_faces || f.params.show_edges);
  EXPECT_EQ(f.params.cap_faces, 0);
}

}  // namespace
}  // namespace dorvek
