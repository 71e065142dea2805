/*
 * Finds, drags and paints the handles of a view's section box, using one projection so that a
 * handle is hit where it is drawn. drag_section_box picks a handle when the press point changes
 * and stores it in the state; further moves of that press go to rotate_section_box or
 * drag_section_face. The cursor and the painting read the same drag state, so they follow the
 * handle being held. A locked view takes no drag and shows no box.
 */
#include "src/view3d/section_handles.hpp"

#include <cmath>
#include <numbers>

#include <glm/geometric.hpp>
#include <glm/mat3x3.hpp>

#include "quelmar/base/check.hpp"

namespace dorvek {

namespace {

glm::mat4 canvas_view_projection(const View3d& view, const ScreenRect& canvas) {
  // The floor on the height keeps a collapsed canvas from dividing by zero.
  return view.view_projection(canvas.width() / std::max(canvas.height(), 1.0f));
}

glm::vec3 axis_vector(unsigned axis) {
  glm::vec3 v(0.0f);
  v[static_cast<int>(axis)] = 1.0f;
  return v;
}

glm::vec3 outward_normal(const SectionBox& box, unsigned face) {
  // Faces come in pairs per axis, the minimum side first: face 2 is -y and face 3 is +y.
  const glm::vec3 n = box.rotation_matrix() * axis_vector(face / 2);
  return face % 2 == 0 ? -n : n;
}

glm::vec3 rotation_handle(const SectionBox& box) {
  return box.centre + box.rotation_matrix() * box.max;
}

}  // namespace

SectionHandleHit pick_section_handle(const View3d& view, const ScreenRect& canvas, float x, float y,
                                     float face_tolerance, float corner_tolerance) {
  SectionHandleHit hit;
  if (!view.section_box) return hit;
  const SectionBox& box = *view.section_box;
  const glm::mat4 P = canvas_view_projection(view, canvas);
  const glm::vec3 v = normalize_or_zero(view.eye() - view.target);
  const glm::vec2 press(x, y);
  float best = 0.0f;
  for (unsigned k = 0; k < 6; ++k) {
    const auto s = project_to_rect(P, canvas, box.face_center(k));
    if (!s) continue;
    const float d = glm::length(*s - press);
    // Tolerance applies to the true distance; the penalty for a rear face only ranks handles that
    // are already within reach.
    if (!(d < face_tolerance)) continue;
    // A handle on a face turned away from the camera sits behind the box:
    // the one in front wins unless the other is clearly closer.
    const float score = d + (glm::dot(outward_normal(box, k), v) > 0.0f ? 0.0f : 8.0f);
    // A rear handle 3 points away scores 11, so it loses to a front one at 10 but beats a front
    // one at 12.
    if (!hit.face || score < best) {
      hit.face = k;
      best = score;
    }
  }
  // A face handle in reach wins outright, so face and rotate are never both set.
  if (hit.face) return hit;
  if (const auto s = project_to_rect(P, canvas, rotation_handle(box)))
    hit.rotate = glm::length(*s - press) < corner_tolerance;
  return hit;
}

void drag_section_face(View3d& view, const ScreenRect& canvas, unsigned face, float dx, float dy) {
  QUELMAR_CHECK(face <= 5, "a section-box face index is 0..5");
  if (!view.section_box) return;
  SectionBox& box = *view.section_box;
  const int a = static_cast<int>(face / 2);
  const glm::mat4 P = canvas_view_projection(view, canvas);
  const glm::vec3 p0 = box.face_center(face);
  const auto s0 = project_to_rect(P, canvas, p0);
  const auto s1 = project_to_rect(P, canvas, p0 + box.rotation_matrix() * axis_vector(face / 2));
  if (!s0 || !s1) return;
  const glm::vec2 s = *s1 - *s0;  // screen movement of one scene unit along the axis
  const float len2 = glm::dot(s, s);
  if (!(len2 > 0.000001f)) return;  // seen edge-on: the pointer cannot say how far
  // Projects the pointer's movement onto the axis as seen on screen and converts it to scene
  // units. If one unit spans (20, 0) points, a move of (10, 5) gives 200 / 400 = 0.5, and the
  // sideways part is ignored.
  const float m = glm::dot(s, glm::vec2(dx, dy)) / len2;
  if (!std::isfinite(m)) return;
  // The moving face stops 0.1 short of the opposite one, which stays put: with a range of 0 to 4,
  // pushing the minimum by 5 leaves it at 3.9.
  if (face % 2 == 0)
    box.min[a] = std::min(box.min[a] + m, box.max[a] - 0.1f);
  else
    box.max[a] = std::max(box.max[a] + m, box.min[a] + 0.1f);
}

void rotate_section_box(View3d& view, const ScreenRect& canvas, float previous_x, float previous_y,
                        float x, float y) {
  if (!view.section_box) return;
  SectionBox& box = *view.section_box;
  // Dragging one face makes min and max uneven about the centre, so the true middle has to be
  // worked out, with the rotation as it was before this turn.
  const glm::vec3 c = box.centre + box.rotation_matrix() * ((box.min + box.max) * 0.5f);
  const auto sc = project_to_rect(canvas_view_projection(view, canvas), canvas, c);
  if (!sc) return;
  constexpr float pi = std::numbers::pi_v<float>;
  float alpha =
      std::atan2(y - sc->y, x - sc->x) - std::atan2(previous_y - sc->y, previous_x - sc->x);
  // The difference of two angles can jump by a full turn where atan2 wraps. Going from 170° to
  // -170° gives -340°, which becomes the real 20°.
  if (alpha > pi) alpha -= 2 * pi;
  if (alpha < -pi) alpha += 2 * pi;
  // Turn about the box's own middle, without moving it in space.
  const glm::vec3 half = (box.max - box.min) * 0.5f;
  // With the centre on the middle and the corners at plus and minus half, changing the rotation
  // alone turns the box in place. With the old uneven corners it would swing around the old
  // centre.
  box.centre = c;
  box.min = -half;
  box.max = half;
  // Seen from below, the same turn on screen is the opposite turn about +Z.
  if (view.pitch < 0.0f)
    box.rotation.x += alpha;
  else
    box.rotation.x -= alpha;
}

bool drag_section_box(View3dState& state, View3d& view, const ScreenRect& canvas, glm::vec2 press,
                      glm::vec2 previous, glm::vec2 current) {
  if (view.locked || !view.section_box) return false;
  // The press point identifies the grab. The pick is not repeated while it stays the same, so a
  // handle stays held when the finger slides off it, and a press that missed does not catch one on
  // the way.
  if (!state.touch_grab || *state.touch_grab != press) {
    state.touch_grab = press;
    const SectionHandleHit hit = pick_section_handle(view, canvas, press.x, press.y,
                                                     kTouchFaceTolerance, kTouchCornerTolerance);
    state.face_drag = hit.face;
    state.rotate_drag = hit.rotate;
    if (hit.face || hit.rotate) state.handle_active = true;
  }
  if (state.rotate_drag) {
    rotate_section_box(view, canvas, previous.x, previous.y, current.x, current.y);
    return true;
  }
  if (state.face_drag) {
    // The delta is counted from the previous position, not from the press, because the box already
    // holds the earlier moves.
    drag_section_face(view, canvas, *state.face_drag, current.x - previous.x,
                      current.y - previous.y);
    return true;
  }
  return false;
}

CanvasCursor section_handle_cursor(const View3dState& state, const View3d& view,
                                   const ScreenRect& canvas, glm::vec2 pointer) {
  if (!view.section_box || view.locked) return CanvasCursor::Default;
  // A running drag outranks the hit test, so the cursor stays on Grabbing even when the pointer
  // has left the handle.
  if (state.face_drag || state.rotate_drag) return CanvasCursor::Grabbing;
  const glm::mat4 P = canvas_view_projection(view, canvas);
  for (unsigned k = 0; k < 6; ++k) {
    const auto s = project_to_rect(P, canvas, view.section_box->face_center(k));
    // The radii here, 24 and 16, are slightly smaller than the mouse tolerances of 26 and 18, and
    // faces turned away count like the others.
    if (s && glm::length(*s - pointer) < 24.0f) return CanvasCursor::Grab;
  }
  const auto r = project_to_rect(P, canvas, rotation_handle(*view.section_box));
  if (r && glm::length(*r - pointer) < 16.0f) return CanvasCursor::Crosshair;
  return CanvasCursor::Default;
}

void paint_section_box(CanvasOverlay& overlay, const View3dState& state, const View3d& view,
                       const ScreenRect& canvas, bool touch_mode) {
  if (!view.section_box || view.locked) return;
  const SectionBox& box = *view.section_box;
  const glm::mat4 P = canvas_view_projection(view, canvas);
  constexpr Rgba8 blue{35, 115, 220, 255};
  constexpr Rgba8 orange{235, 105, 30, 255};
  constexpr Rgba8 white{255, 255, 255, 255};
  const bool active = state.handle_active;
  Rgba8 outline = blue;
  outline.a = active ? 255 : 180;
  const float outline_width = active ? (touch_mode ? 2.0f : 1.6f) : 1.0f;
  for (const auto& edge : kSectionBoxEdges) {
    const auto a = project_to_rect(P, canvas, box.corner(edge[0]));
    const auto b = project_to_rect(P, canvas, box.corner(edge[1]));
    // An edge with an end that does not project is left out whole, not shortened.
    if (a && b) overlay.line(*a, *b, outline, outline_width);
  }
  const float L = touch_mode ? 19.0f : 14.0f, B = touch_mode ? 5.5f : 4.0f,
              Wd = touch_mode ? 7.0f : 5.0f;
  for (unsigned k = 0; k < 6; ++k) {
    const glm::vec3 p = box.face_center(k);
    const auto h = project_to_rect(P, canvas, p);
    if (!h) continue;
    // An empty face_drag equals no index, so face 0 is not taken as dragged when nothing is held.
    const bool dragged = state.face_drag == k;
    if (touch_mode || dragged) {
      if (dragged)
        overlay.disc(*h, 21.0f, Rgba8{235, 105, 30, 48});
      else
        overlay.disc(*h, 17.0f, Rgba8{35, 115, 220, 32});
    }
    // The outward normal is projected as a second point to find the arrow's direction on screen.
    const auto tip_side = project_to_rect(P, canvas, p + outward_normal(box, k));
    if (!tip_side) continue;
    const glm::vec2 d = normalize_or_zero(glm::vec3(*tip_side - *h, 0.0f));
    // A face axis pointing straight at the eye has no direction on screen, so its arrow is
    // skipped.
    if (d == glm::vec2(0.0f)) continue;
    Rgba8 fill = dragged ? orange : blue;
    if (!dragged) fill.a = active ? 255 : 210;
    // Draws two triangles pointing away from each other along the axis. With a mouse the tips lie
    // 14 points from the handle and the bases 4, leaving a gap of 8 between them.
    for (const float s : {1.0f, -1.0f}) {
      const glm::vec2 tip = *h + s * L * d;
      const glm::vec2 base = *h + s * B * d;
      const glm::vec2 across = Wd * glm::vec2(d.y, -d.x);
      overlay.polygon({tip, base + across, base - across}, fill, white, 1.0f);
    }
  }
  if (const auto r = project_to_rect(P, canvas, rotation_handle(box))) {
    Rgba8 colour = blue;
    colour.a = active ? 255 : 210;
    overlay.disc(*r, touch_mode ? 9.5f : 6.5f, white, colour, 1.8f);
    overlay.disc(*r, touch_mode ? 3.8f : 2.5f, colour);
  }
}

}  // namespace dorvek
