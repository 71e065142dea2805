#pragma once

// One frame of the plan canvas without the window toolkit: the input of the
// frame in, the view state, the selection and what to paint out. The
// window code (show_plan_view) gathers the input from Dear ImGui and paints
// the result; the tests drive this directly.
//
// What the canvas does on its own (the plan tools come later and take the
// frame after it): middle-button pan, wheel zoom about the pointer,
// middle double-click fit, hover with Tab cycling through overlapping
// elements, the pick of a click (the hovered element) or of a dragged
// rectangle (dragged to the right: a window, only what lies wholly inside;
// to the left: crossing, everything it touches), and the secondary-click
// request for the context menu. The application merges a pick into its
// selection by the modifier keys, as it does for the 3D view's picks.

#include <array>
#include <cstdint>
#include <optional>
#include <set>
#include <string>

#include "src/plan_view/plan_line_picture.hpp"
#include "src/plan_view/plan_screen.hpp"
#include "src/plan_view/plan_view_state.hpp"

namespace dorvek {

struct Model;

struct PlanCanvasInput {
  PlanCanvasRect rect;
  bool hovered = false;                         // the pointer is over the canvas, nothing on top
  std::optional<std::array<float, 2>> pointer;  // unknown off the window
  std::array<float, 2> pointer_delta{};         // movement of this frame
  bool primary_pressed = false, primary_down = false, primary_released = false;
  bool middle_down = false, middle_double_clicked = false;
  bool secondary_clicked = false;
  std::array<float, 2> primary_press_pos{};
  float wheel_points = 0;  // vertical scroll of this frame, points (up positive)
  bool tab = false;
};

// Pointer movement beyond which a new hover query runs, and beyond which a
// press turns into a rectangle drag.
inline constexpr float kHoverRequeryPoints = 4.0f;
inline constexpr float kClickSlopPoints = 3.0f;

struct PlanCanvasOutcome {
  std::string hover_text;  // empty: no hover label
  // The rectangle being dragged (screen points) and whether it is a window.
  std::optional<std::array<std::array<float, 2>, 2>> selection_box;
  bool window_box = false;
  // What a click or a finished rectangle picked (empty: nothing there).
  std::optional<std::set<std::int64_t>> picked;
  // A click fell where several dimensions lie as near to it: it picked
  // nothing, and the user is to zoom in.
  bool dimensions_overlap = false;
  // Where a click (not a rectangle) was pressed, in plan millimetres: the
  // point a placing tool puts its element down at.
  std::optional<std::array<double, 2>> clicked_mm;
  // The two corners of a finished rectangle (where it was pressed and where
  // released), in plan millimetres: the area a comment's pick marks.
  std::optional<std::array<std::array<double, 2>, 2>> box_mm;
};

PlanCanvasOutcome plan_canvas_frame(PlanViewState& state, const PlanCanvasInput& input,
                                    const Model& model, const PlanEdgeCache& edges,
                                    const std::set<std::int64_t>& selection,
                                    const ElementIdSet& hidden,
                                    const PlanRendererFactory& make_renderer);

// The wheel zoom about a screen point: the model point under it stays put.
void zoom_plan_about(PlanViewState& state, const PlanCanvasRect& rect, std::array<float, 2> at,
                     float wheel_points);

}  // namespace dorvek
