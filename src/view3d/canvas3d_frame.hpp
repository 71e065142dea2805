#pragma once

// One frame of the 3D canvas without the GPU: turns the frame's input into
// camera moves (orbit, pan, zoom, reset, fit), section-box handle drags,
// clicks, rectangle selections and hover candidates, and works out what the
// renderer draws (`Frame3dParams`, picture size) and the overlays painted
// over the picture. The GPU canvas (src/gpu) brings the scene and the flags
// up to date before this runs and renders afterwards.

#include <cstdint>
#include <optional>
#include <set>

#include "src/view3d/canvas_input.hpp"
#include "src/view3d/canvas_overlay.hpp"
#include "src/view3d/picking.hpp"
#include "src/view3d/scene_input.hpp"
#include "src/view3d/touch_gestures.hpp"
#include "src/view3d/view3d.hpp"
#include "src/view3d/view3d_state.hpp"

namespace dorvek {

// What a frame of the canvas hands its caller to apply to the selection.
struct CanvasPick {
  enum class Kind : std::uint8_t {
    Nothing,  // no click result this frame
    Single,   // a primary click or tap; `element` is none when nothing was hit
    Set,      // a finished rectangle selection (possibly empty)
    Clear,    // a click on a section-box handle or on the box outline
  };
  Kind kind = Kind::Nothing;
  std::optional<std::int64_t> element;
  std::set<std::int64_t> elements;
  friend bool operator==(const CanvasPick&, const CanvasPick&) = default;
};

// Rates and limits of the navigation.
inline constexpr float kOrbitRate = 0.008f;  // radians per point
inline constexpr float kPitchLimit = 1.55f;
inline constexpr float kWheelRate = 0.0015f;  // per point of scroll
inline constexpr float kMinDistance = 0.5f, kMaxDistance = 1'000'000.0f;
inline constexpr double kHoverRestSeconds = 0.12;
inline constexpr double kHoverRepaintSeconds = 0.14;

struct CanvasFrame {
  CanvasPick pick;
  Frame3dParams params;
  std::uint32_t picture_width = 1, picture_height = 1;  // physical pixels
  CanvasOverlay overlay;
  // Ask for another frame this many seconds from now (hover rest, or the
  // multisampled picture after the camera stopped).
  std::optional<double> repaint_after;
  // How the renderer makes the picture: single-sampled while the camera
  // moves, and in touch mode sized within a pixel budget.
  std::uint32_t size_mode = 0;
  std::uint32_t pixel_budget = 2'000'000;
  bool single_sample = false;
};

struct CanvasFrameOptions {
  float pixels_per_point = 1.0f;
  TextMeasure measure;  // the GUI's text measure; an estimate when empty
  // Touch: the canvas's finger tracker and this frame's touch events. Touch
  // mode enlarges the handles and sizes the picture by a pixel budget.
  TouchGestures* touch = nullptr;
  const TouchFrame* touch_frame = nullptr;
  bool touch_mode = false;
  float window_min_side = 1000.0f;  // smaller side of the window's content, points
};

// Seconds a camera counts as moving after its last change.
inline constexpr double kCameraSettleSeconds = 0.18;

// Needs the scene of this model built (element slots current). Camera
// changes are written into `view`; the canvas records into `state`.
CanvasFrame run_canvas3d_frame(View3dState& state, View3d& view, const SceneModel& model,
                               const HiddenSet& hidden, const ScreenRect& canvas,
                               const CanvasFrameInput& input,
                               const CanvasFrameOptions& options = {});

// Orbit, pan and wheel steps of the mouse path, usable alone.
void orbit_camera(View3d& view, float dx, float dy, float rate = kOrbitRate);
void pan_camera(View3d& view, const ScreenRect& canvas, float dx, float dy);
void wheel_zoom(View3d& view, const ScreenRect& canvas, float scroll_y,
                std::optional<glm::vec2> pointer);

// The ids a rectangle drag from `origin` to `current` selects: window mode
// (dragged to the right) takes elements entirely inside, crossing mode
// (to the left) those with a triangle crossing the rectangle.
std::set<std::int64_t> rectangle_selection(const View3dState& state, const View3d& view,
                                           const SceneModel& model, const HiddenSet& hidden,
                                           const ScreenRect& canvas, glm::vec2 origin,
                                           glm::vec2 current);

// A side of the canvas's picture in physical pixels: the side in points at
// the display's scale, rounded, from 1 to 65536.
std::uint32_t canvas_picture_side(float points, float pixels_per_point);

// Category, type and name of the element, as the hover tooltip shows it,
// the category in the current interface language.
std::string element_label(const SceneModel& model, std::int64_t id);

}  // namespace dorvek
