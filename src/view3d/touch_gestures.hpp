#pragma once

// Fingers on the plan and 3D canvases: one finger drags (orbit in 3D, pan in
// the plan), two fingers pinch (zoom about their midpoint, panning with it),
// a short touch is a tap and two taps close together a double tap. The
// tracker turns one frame's raw touch events into these gestures for one
// canvas; the drag and pinch steps go to a sink, the taps come back to the
// canvas, which decides what they select or frame.

#include <array>
#include <cstdint>
#include <functional>
#include <optional>
#include <utility>
#include <vector>

#include <glm/vec2.hpp>

#include "src/view3d/picking.hpp"

namespace dorvek {

struct TouchEvent {
  enum class Phase : std::uint8_t { Start, Move, End, Cancel, FocusLost };
  Phase phase = Phase::Start;
  std::uint64_t device = 0, id = 0;
  glm::vec2 position{0.0f};
};

struct TouchFrame {
  std::uint64_t frame = 0;  // the GUI's frame number
  double time = 0.0;        // the frame's input time, seconds
  std::vector<TouchEvent> events;
  ScreenRect canvas;
  bool accepts_input = true;
  // Whether the canvas is the topmost layer at a point (nothing lies over it).
  std::function<bool(glm::vec2)> canvas_on_top;
};

struct TouchOutcome {
  enum class Kind : std::uint8_t { None, Tap, DoubleTap };
  Kind kind = Kind::None;
  glm::vec2 first{0.0f};     // a double tap's earlier tap
  glm::vec2 position{0.0f};  // the tap
  bool touch_active = false;
};

class TouchSink {
 public:
  virtual ~TouchSink() = default;
  virtual void drag(glm::vec2 press, glm::vec2 from, glm::vec2 to) = 0;
  virtual void pinch(float ratio, glm::vec2 old_midpoint, glm::vec2 new_midpoint) = 0;
};

struct TouchPoint {
  std::uint64_t device = 0, id = 0;
  glm::vec2 position{0.0f};
};

class View3dTouchSink;

struct TouchGestures {
  static constexpr float kDragThreshold = 8.0f;
  static constexpr double kTapSeconds = 0.5;
  static constexpr double kDoubleTapSeconds = 0.35;
  static constexpr float kDoubleTapDistance = 24.0f;

  std::optional<std::uint64_t> last_frame;
  std::optional<std::pair<glm::vec2, double>> press;
  std::optional<std::pair<glm::vec2, double>> last_tap;
  std::vector<TouchPoint> touches;
  bool touch_active = false;
  bool dragging = false;
  bool multi_touch = false;

  TouchOutcome process(const TouchFrame& frame, TouchSink& sink);

  // Finger `finger` of `touches` moved to `p`: the drag or pinch step of the
  // 3D camera, or of a plan's centre (model millimetres) and scale (pixels
  // per millimetre) on `canvas`.
  void move_3d(std::size_t finger, glm::vec2 p, View3dTouchSink& sink);
  void move_plan(std::size_t finger, glm::vec2 p, std::array<double, 2>& center_mm, double& scale,
                 const ScreenRect& canvas);

 private:
  void reset();
  void move(std::size_t finger, glm::vec2 p, TouchSink& sink);
};

// The plan's centre (model millimetres) and scale (pixels per millimetre)
// moved by the fingers: the plan point under them stays under them.
class PlanTouchSink final : public TouchSink {
 public:
  PlanTouchSink(double& center_x, double& center_y, double& scale, const ScreenRect& canvas)
      : cx_(center_x), cy_(center_y), scale_(scale), canvas_(canvas) {}
  void drag(glm::vec2 press, glm::vec2 from, glm::vec2 to) override;
  void pinch(float ratio, glm::vec2 old_midpoint, glm::vec2 new_midpoint) override;

 private:
  double &cx_, &cy_, &scale_;
  ScreenRect canvas_;
};

// The 3D camera: a drag goes first to the section-box handles, else orbits
// (a locked view pans); a pinch zooms about the midpoint and pans with it.
class View3dTouchSink final : public TouchSink {
 public:
  View3dTouchSink(View3dState& state, View3d& view, const ScreenRect& canvas)
      : state_(state), view_(view), canvas_(canvas) {}
  void drag(glm::vec2 press, glm::vec2 from, glm::vec2 to) override;
  void pinch(float ratio, glm::vec2 old_midpoint, glm::vec2 new_midpoint) override;

 private:
  View3dState& state_;
  View3d& view_;
  ScreenRect canvas_;
};

}  // namespace dorvek
