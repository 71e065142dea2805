#pragma once

// The section box's handles on the 3D canvas: an arrow on the centre of each
// face that moves that face along its axis, and a disc on the box's maximum
// corner that turns the box about the vertical axis. Hit tests, drags and
// the painted outline all project with the view's current aspect; a handle
// behind the camera is never hit and never drawn.

#include <optional>

#include <glm/vec2.hpp>

#include "src/view3d/canvas_overlay.hpp"
#include "src/view3d/picking.hpp"
#include "src/view3d/view3d.hpp"
#include "src/view3d/view3d_state.hpp"

namespace dorvek {

// Tolerances (points) of the mouse and of a finger.
inline constexpr float kMouseFaceTolerance = 26.0f, kMouseCornerTolerance = 18.0f;
inline constexpr float kTouchFaceTolerance = 36.0f, kTouchCornerTolerance = 28.0f;

struct SectionHandleHit {
  std::optional<unsigned> face;
  bool rotate = false;
  friend bool operator==(const SectionHandleHit&, const SectionHandleHit&) = default;
};

// The handle under a press: the nearest face handle within the face
// tolerance (faces turned away from the camera count 8 points farther),
// else the rotation handle within the corner tolerance.
SectionHandleHit pick_section_handle(const View3d& view, const ScreenRect& canvas, float x, float y,
                                     float face_tolerance, float corner_tolerance);

// Moves face `face` (0..5; above 5 aborts) by a pointer delta; the box never
// gets thinner than 0.1 scene units.
void drag_section_face(View3d& view, const ScreenRect& canvas, unsigned face, float dx, float dy);

// Turns the box about its own middle by the pointer's angle about it.
void rotate_section_box(View3d& view, const ScreenRect& canvas, float previous_x, float previous_y,
                        float x, float y);

// The one-finger path: grabs once per finger press (a new press point), then
// drags or turns. True when a handle took the drag (else the finger orbits).
bool drag_section_box(View3dState& state, View3d& view, const ScreenRect& canvas, glm::vec2 press,
                      glm::vec2 previous, glm::vec2 current);

// The cursor over the canvas while the box is shown.
CanvasCursor section_handle_cursor(const View3dState& state, const View3d& view,
                                   const ScreenRect& canvas, glm::vec2 pointer);

// Outline, face arrows and rotation disc.
void paint_section_box(CanvasOverlay& overlay, const View3dState& state, const View3d& view,
                       const ScreenRect& canvas, bool touch_mode);

}  // namespace dorvek
