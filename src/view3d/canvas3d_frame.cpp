/*
 * Runs one frame of the 3D canvas: input becomes camera moves, section-box drags, picks and hover,
 * and the result carries the render parameters, the overlay shapes and the pick. Input has one
 * owner per frame: touch comes first, then a press that began on the navigation overlay, then
 * section-box handles, then orbit, pan and rectangle selection. What must outlast a frame, such as
 * a drag, the resting pointer or the last camera matrices, is kept in `View3dState`. Camera input
 * is handled before hover and the render parameters, so both see the moved camera.
 */
#include "src/view3d/canvas3d_frame.hpp"

#include <algorithm>
#include <array>
#include <cmath>

#include <fmt/format.h>
#include <glm/geometric.hpp>

#include "src/i18n/tr.hpp"
#include "src/view3d/camera_framing.hpp"
#include "src/view3d/linked_edges_3d.hpp"
#include "src/view3d/marked_box.hpp"
#include "src/view3d/nav_cube.hpp"
#include "src/view3d/scene_setup.hpp"
#include "src/view3d/screen_rect_mesh.hpp"
#include "src/view3d/section_box_elements.hpp"
#include "src/view3d/section_handles.hpp"

namespace dorvek {

namespace {

// The floor of 1 keeps a canvas of no height from dividing by zero.
float canvas_aspect(const ScreenRect& canvas) {
  return canvas.width() / std::max(canvas.height(), 1.0f);
}

bool model_visible(const View3dState& state) {
  return state.model_shown && state.model_opacity > 0.0f;
}

bool box_finite(const ModelBox& b) {
  for (int i = 0; i < 3; ++i)
    if (!std::isfinite(b.min[i]) || !std::isfinite(b.max[i])) return false;
  return true;
}

// Forgets the resting place too, so the pointer must come to rest again before anything is
// highlighted.
void clear_hover(View3dState& state) {
  state.hover_rest.reset();
  state.hover_pick = false;
  state.hovered.reset();
  state.hover_candidates.clear();
  state.hover_index = 0;
}

// Keeps `hover_rest`, unlike `clear_hover`: the highlight goes but the wait already under way
// still counts.
void drop_hover_pick(View3dState& state) {
  state.hovered.reset();
  state.hover_candidates.clear();
  state.hover_index = 0;
  state.hover_pick = false;
}

// Hover candidates under a resting pointer; Tab walks through them.
void hover_step(View3dState& state, const View3d& view, const SceneModel& model,
                const HiddenSet& hidden, const ScreenRect& canvas, glm::vec2 p, double now,
                bool tab, CanvasFrame& frame) {
  // Within 6 points of the pick the old highlight stays while the pointer wanders; beyond that it
  // goes at once, before a new pick is made.
  if (state.hover_pick && glm::length(p - state.hover_position) > 6.0f) drop_hover_pick(state);
  bool compute = false;
  if (!state.hover_rest || glm::length(p - state.hover_rest->first) >= 2.0f) {
    // A move of 2 points or more restarts the wait. A resting pointer sends no further input, so
    // the timed repaint brings the frame that notices the rest is over. Tab skips the wait.
    state.hover_rest = std::pair{p, now};
    if (!tab) {
      frame.repaint_after = kHoverRepaintSeconds;
      return;
    }
    compute = true;
  } else {
    if (!tab && now - state.hover_rest->second <= kHoverRestSeconds) return;
    // A pick made within 1 point of here is reused, so a still pointer does not cast a ray every
    // frame.
    compute = !(state.hover_pick && glm::length(p - state.hover_position) <= 1.0f);
  }
  if (compute) {
    state.hover_candidates = ray_hits(state, view, model, p.x - canvas.min.x, p.y - canvas.min.y,
                                      canvas.width(), std::max(canvas.height(), 1.0f), hidden);
    state.hover_index = 0;
    state.hovered.reset();
    if (!state.hover_candidates.empty()) state.hovered = state.hover_candidates.front();
    state.hover_pick = true;
    state.hover_position = p;
  }
  // Wraps round: three hits go 0, 1, 2, 0. When the same Tab press also made the pick, it moves
  // straight on to the second hit.
  if (tab && state.hover_candidates.size() >= 2) {
    state.hover_index = (state.hover_index + 1) % state.hover_candidates.size();
    state.hovered = state.hover_candidates[state.hover_index];
  }
}

void paint_selection_rectangle(CanvasOverlay& overlay, glm::vec2 origin, glm::vec2 current) {
  const glm::vec2 lo = glm::min(origin, current), hi = glm::max(origin, current);
  const std::array<glm::vec2, 4> c{lo, {hi.x, lo.y}, hi, {lo.x, hi.y}};
  constexpr Rgba8 blue{0, 90, 200, 255};
  // Solid for a drag to the right, dashed for one to the left: the same test by which
  // `rectangle_selection` chooses between enclosed and touched elements.
  if (origin.x <= current.x) {
    overlay.polyline({c.begin(), c.end()}, true, blue, 1.0f);
  } else {
    for (int i = 0; i < 4; ++i) overlay.dashed_line(c[i], c[(i + 1) % 4], blue, 1.0f, 6.0f, 4.0f);
  }
}

}  // namespace

// Yaw may grow without bound; pitch is held within the limit, so the camera cannot tip over the
// top.
void orbit_camera(View3d& view, float dx, float dy, float rate) {
  view.yaw -= dx * rate;
  view.pitch = std::clamp(view.pitch + dy * rate, -kPitchLimit, kPitchLimit);
}

void pan_camera(View3d& view, const ScreenRect& canvas, float dx, float dy) {
  const float k = view.orthographic ? 0.42f : 0.41421357f;
  // Scene units per point at the target's depth. Orthographic at distance 100 on a canvas 840 high
  // gives 0.1, so a drag of 50 to the right moves the target 5 to the left and the model follows
  // the pointer.
  const float s = 2.0f * k * view.distance / std::max(canvas.height(), 1.0f);
  const CameraAxes axes = view.camera_rotation();
  view.target += s * (dy * axes.up - dx * axes.right);
}

void wheel_zoom(View3d& view, const ScreenRect& canvas, float scroll_y,
                std::optional<glm::vec2> pointer) {
  if (scroll_y == 0.0f || !std::isfinite(scroll_y)) return;
  // One frame's scroll at most halves or doubles the distance, however large the wheel step.
  const float f = std::clamp(1.0f - kWheelRate * scroll_y, 0.5f, 2.0f);
  const float d = view.distance;
  // Clamped before the shift below is derived from it: at a limit d2 equals d, q is 0 and the view
  // does not slide.
  const float d2 = std::clamp(d * f, kMinDistance, kMaxDistance);
  if (view.orthographic && pointer && d > 0.0f) {
    // Keep the point under the pointer where it is.
    const float u = (pointer->x - canvas.min.x) / std::max(canvas.width(), 1.0f);
    const float t = (pointer->y - canvas.min.y) / std::max(canvas.height(), 1.0f);
    // Pointer offset from the centre, -1 to 1; screen y runs down, so it is flipped.
    const float nx = 2 * u - 1, ny = 1 - 2 * t;
    // q is the share of the half-height lost. Going from 100 to 50 with the pointer at the top
    // centre moves the target up 0.5 * 42 = 21; the new half-height is 21, so the top edge still
    // shows the point 42 above the old target.
    const float h = 0.42f * d, q = 1 - d2 / d;
    const CameraAxes axes = view.camera_rotation();
    view.target += q * (nx * canvas_aspect(canvas) * h * axes.right + ny * h * axes.up);
  }
  view.distance = d2;
}

// A drag to the right selects elements whose projected box lies wholly inside the rectangle; one
// to the left selects elements whose mesh crosses it. Elements that are hidden, have no slot in
// the scene or have a box that is not finite are passed over.
std::set<std::int64_t> rectangle_selection(const View3dState& state, const View3d& view,
                                           const SceneModel& model, const HiddenSet& hidden,
                                           const ScreenRect& canvas, glm::vec2 origin,
                                           glm::vec2 current) {
  std::set<std::int64_t> out;
  const ScreenRect S{glm::min(origin, current), glm::max(origin, current)};
  const bool window_mode = origin.x <= current.x;
  const glm::mat4 V = view.view_projection(canvas_aspect(canvas));
  const std::optional<glm::mat4> clip = view.active_clip();
  const auto& meshes = model.geometry->meshes;
  const auto consider = [&](const SceneElement& element) {
    if (!state.element_slots.contains(element.id) || hidden.contains(element.id)) return;
    const ModelBox mb = element_model_box(state, element);
    if (!box_finite(mb)) return;
    const SceneBox box = state.to_scene(mb);
    std::array<glm::vec3, 8> corners;
    for (unsigned bits = 0; bits < 8; ++bits)
      corners[bits] = {bits & 1 ? box.max.x : box.min.x, bits & 2 ? box.max.y : box.min.y,
                       bits & 4 ? box.max.z : box.min.z};
    if (clip) {
      // The active clip maps its region to 0..1 on each axis, so the corners' bounds there are
      // compared with the unit cube. An element that straddles the boundary stays eligible.
      glm::vec3 lo(std::numeric_limits<float>::infinity()), hi(-lo);
      for (const glm::vec3& c : corners) {
        const glm::vec4 m = *clip * glm::vec4(c, 1.0f);
        const glm::vec3 q = glm::vec3(m) / m.w;
        lo = glm::min(lo, q);
        hi = glm::max(hi, q);
      }
      for (int a = 0; a < 3; ++a)
        if (!(hi[a] >= 0.0f && lo[a] <= 1.0f)) return;  // wholly outside the box
    }
    bool any = false;
    glm::vec2 lo(0.0f), hi(0.0f);
    for (const glm::vec3& c : corners) {
      const auto s = project_to_rect(V, canvas, c);
      // A corner without a projection is left out of the screen bounds; an element with none at
      // all is not selected.
      if (!s) continue;
      lo = any ? glm::min(lo, *s) : *s;
      hi = any ? glm::max(hi, *s) : *s;
      any = true;
    }
    if (!any) return;
    // Bounds that touch the rectangle's edge still count as inside, and the meshes are not looked
    // at.
    if (window_mode) {
      if (lo.x >= S.min.x && hi.x <= S.max.x && lo.y >= S.min.y && hi.y <= S.max.y)
        out.insert(element.id);
      return;
    }
    // The projected bounds rule out distant elements before the costlier mesh test.
    if (hi.x < S.min.x || lo.x > S.max.x || hi.y < S.min.y || lo.y > S.max.y) return;
    // A wall with a layer solid is judged by that solid alone; its parts are not tried even when
    // the solid misses.
    if (const auto solid = state.wall_solids.find(element.id); solid != state.wall_solids.end()) {
      if (mesh_crosses_screen_rect(solid->second.mesh, solid->second.transform, state.scene_origin,
                                   V, canvas, S))
        out.insert(element.id);
      return;
    }
    for (const auto& part : element.parts) {
      if (part.mesh_index >= meshes.size()) continue;
      if (mesh_crosses_screen_rect(meshes[part.mesh_index], part.transform, state.scene_origin, V,
                                   canvas, S)) {
        // One crossing part is enough, so the rest are skipped.
        out.insert(element.id);
        return;
      }
    }
  };
  for (const auto& [id, element] : model.elements) consider(element);
  // Historical elements are considered only when this view shows them.
  for (const std::int64_t id : state.element_ids)
    if (const auto it = model.historical_elements.find(id); it != model.historical_elements.end())
      consider(it->second);
  return out;
}

std::uint32_t canvas_picture_side(float points, float pixels_per_point) {
  const float px = std::round(points * pixels_per_point);
  // Written as a negation so that NaN, zero and negative sizes all give 1. The cap is applied
  // before the cast, since converting a float too large for the integer type is undefined. 800.4
  // points at 1.5 pixels each round to 1201.
  if (!(px >= 1.0f)) return 1;
  return px > 65536.0f ? 65536u : static_cast<std::uint32_t>(px);
}

std::string element_label(const SceneModel& model, std::int64_t id) {
  const SceneElement* e = model.find_element(id);
  if (!e) return {};
  // The scene keeps the untranslated label; the tooltip speaks the language
  // chosen now, which may have changed since the scene was built.
  std::string out = e->category_label.empty() ? std::string() : tr_text(e->category_label.c_str());
  if (!e->display_name.empty()) {
    if (!out.empty()) out += ": ";
    out += e->display_name;
  }
  // With neither category nor name the id stands in, so a known element has some label.
  if (out.empty()) out = std::to_string(id);
  return out;
}

CanvasFrame run_canvas3d_frame(View3dState& state, View3d& view, const SceneModel& model,
                               const HiddenSet& hidden, const ScreenRect& canvas,
                               const CanvasFrameInput& in, const CanvasFrameOptions& options) {
  CanvasFrame frame;
  const float W = canvas.width(), H = canvas.height();

  // Clicks last one frame: both records are emptied here and filled again only by a click handled
  // below.
  state.primary_click.flag = 0;
  state.secondary_click.kind = -1;

  // Set before the reset and fit requests, because the framing code reads the aspect.
  view.scene_bounds = scene_bounds(state, model);
  view.aspect = W / std::max(H, 1.0f);

  if (view.reset_requested) {
    view.reset_requested = false;
    reset_camera_to_model(state, view, model);
  }
  const bool middle_double = in.middle_double_clicked;
  // Comes after the reset, so when both are requested the fit has the last word. A middle double
  // click restores the default direction of a free camera as well; a plain fit keeps it.
  if (view.fit_requested || middle_double) {
    if (middle_double)
      reset_camera_to_model(state, view, model);
    else
      zoom_to_fit(state, view, model);
    view.fit_requested = false;
  }

  // Fingers first: while one is down (or a tap came in) touch owns the frame.
  TouchOutcome touch;
  if (options.touch && options.touch_frame) {
    View3dTouchSink sink(state, view, canvas);
    touch = options.touch->process(*options.touch_frame, sink);
  }
  // A tap counts although its finger is already up, so the mouse branches below are skipped on
  // that frame too.
  const bool touch_owns = touch.touch_active || touch.kind != TouchOutcome::Kind::None;
  bool nav_tap = false;
  if (touch_owns) {
    state.rect_select_origin.reset();
    // With the last finger gone, any handle drag ends here; the mouse's release branch does not
    // run on a touch frame.
    if (options.touch->touches.empty()) {
      state.touch_grab.reset();
      state.face_drag.reset();
      state.rotate_drag = false;
    }
    if (touch.kind != TouchOutcome::Kind::None) {
      const glm::vec2 t = touch.position;
      if (!view.locked && overlay_square_at(canvas, t) != OverlaySquare::None) {
        nav_tap = true;  // the overlay's own controls take it
      } else {
        const PickHit hit = pick(state, view, model, canvas, t.x, t.y, hidden, false, true);
        // A double tap on empty space fits the view and leaves the selection alone.
        if (touch.kind == TouchOutcome::Kind::DoubleTap && hit.kind == PickHit::Kind::Element &&
            !hit.element) {
          zoom_to_fit(state, view, model);
        } else {
          frame.pick = {};
          // A tap on a section handle clears the selection and makes the handle active; any other
          // tap selects what it hit, or reports a single pick with no element.
          if (hit.kind == PickHit::Kind::Handle) {
            frame.pick.kind = CanvasPick::Kind::Clear;
            state.handle_active = true;
          } else {
            frame.pick.kind = CanvasPick::Kind::Single;
            frame.pick.element = hit.element;
            state.handle_active = false;
            state.primary_click = {1, canvas.min, canvas.max, t};
          }
        }
      }
    }
  } else {
    state.touch_grab.reset();
  }

  // A press that began on the navigation overlay belongs to it.
  const bool overlay_press =
      !view.locked && overlay_square_at(canvas, in.press_origin) != OverlaySquare::None;
  const bool pressing =
      in.dragged || in.drag_started || in.drag_stopped || in.clicked || in.secondary_clicked;
  // Ownership goes by where the press began, so a drag that leaves the cube goes on orbiting, and
  // one that enters it from outside does not start to.
  const bool overlay_owns = overlay_press && pressing;
  bool nav_click = false;

  if (touch_owns) {
    // The fingers had the frame.
  } else if (overlay_owns) {
    if (in.dragged && overlay_square_at(canvas, in.press_origin) == OverlaySquare::Cube)
      orbit_camera(view, in.drag_delta.x, in.drag_delta.y, kCubeOrbitRate);
    // Kept for `navigation_overlay` near the end of the frame, which is told of the click there.
    nav_click = in.clicked;
  } else {
    // 1. Section-box handles.
    bool handle_busy = false;
    if (!view.locked && view.section_box) {
      if (in.hovered && in.hover_position)
        frame.overlay.cursor = section_handle_cursor(state, view, canvas, *in.hover_position);
      if (in.drag_started) {
        // The handle is chosen once, at the place of the press; later frames follow `face_drag` or
        // `rotate_drag` wherever the pointer goes.
        const SectionHandleHit hit =
            pick_section_handle(view, canvas, in.press_origin.x, in.press_origin.y,
                                kMouseFaceTolerance, kMouseCornerTolerance);
        state.face_drag = hit.face;
        state.rotate_drag = hit.rotate;
        if (hit.face || hit.rotate) state.handle_active = true;
      }
      if (in.dragged && state.face_drag)
        drag_section_face(view, canvas, *state.face_drag, in.drag_delta.x, in.drag_delta.y);
      if (in.dragged && state.rotate_drag && in.interact_position) {
        // The rotation works from two pointer positions, the earlier one recovered from this
        // frame's movement.
        const glm::vec2 p = *in.interact_position, prev = p - in.drag_delta;
        rotate_section_box(view, canvas, prev.x, prev.y, p.x, p.y);
      }
      // Read before the release clears the drag, so the release frame still belongs to the handle
      // and does not reach orbit, pan or rectangle selection.
      handle_busy = state.face_drag || state.rotate_drag;
      if (in.drag_stopped) {
        state.face_drag.reset();
        state.rotate_drag = false;
      }
      if (handle_busy) frame.overlay.cursor = CanvasCursor::Grabbing;
    }

    if (!handle_busy) {
      // 2. Orbit or pan.
      if (in.dragged) {
        // Shift with the middle button or Alt with the primary one orbits a free camera; the
        // middle button otherwise pans. A locked view does not orbit here, so both combinations
        // pan it.
        const bool orbit = !view.locked && ((in.middle_down && in.modifiers.shift) ||
                                            (in.primary_down && in.modifiers.alt));
        const bool pan =
            !orbit && (in.middle_down || (view.locked && in.primary_down && in.modifiers.alt));
        if (orbit) orbit_camera(view, in.drag_delta.x, in.drag_delta.y);
        if (pan) pan_camera(view, canvas, in.drag_delta.x, in.drag_delta.y);
      }
      // 3. Secondary click, rectangle selection.
      const std::optional<glm::vec2> p = in.interact_position;
      if (in.secondary_clicked && p) {
        const PickHit hit = pick(state, view, model, canvas, p->x, p->y, hidden, true, false);
        state.secondary_click.position = *p;
        // 1 means an element was hit and 0 empty space; the -1 set at the start of the frame means
        // no secondary click.
        state.secondary_click.kind = hit.element ? 1 : 0;
        state.secondary_click.element = hit.element.value_or(0);
      }
      // The rectangle starts at the press, not where the pointer was when the drag was recognised.
      if (in.drag_started && model_visible(state) && in.primary_down && !in.modifiers.alt)
        state.rect_select_origin = in.press_origin;
      if (state.rect_select_origin) {
        const std::optional<glm::vec2> c =
            in.interact_position ? in.interact_position : in.hover_position;
        if (in.drag_stopped) {
          // If the pointer is unknown at the release, the rectangle shrinks to its starting point.
          const glm::vec2 end = c.value_or(*state.rect_select_origin);
          frame.pick.kind = CanvasPick::Kind::Set;
          frame.pick.elements = rectangle_selection(state, view, model, hidden, canvas,
                                                    *state.rect_select_origin, end);
          state.rect_select_origin.reset();
        } else if (c) {
          paint_selection_rectangle(frame.overlay, *state.rect_select_origin, *c);
        }
      }
    }
  }

  // 4. Wheel zoom.
  if (!touch_owns && in.hovered && in.scroll_y != 0.0f)
    wheel_zoom(view, canvas, in.scroll_y, in.hover_position);

  // 5. Primary click, then the hover candidates.
  const bool handle_dragging = state.face_drag || state.rotate_drag;
  if (!touch_owns && !overlay_owns && in.clicked && in.interact_position && !handle_dragging) {
    const glm::vec2 p = *in.interact_position;
    // While the links window waits for a linked element, the click is its.
    if (take_linked_pick_click(state, view, model, hidden, canvas, p)) {
      frame.pick = {};
    } else {
      const PickHit hit = pick(state, view, model, canvas, p.x, p.y, hidden, true, false);
      // The click is recorded only when it fell on neither a section handle nor the navigation
      // overlay.
      if (hit.kind != PickHit::Kind::Handle &&
          (view.locked || overlay_square_at(canvas, p) == OverlaySquare::None)) {
        state.primary_click = {1, canvas.min, canvas.max, p};
      }
      state.handle_active = hit.kind == PickHit::Kind::Handle;
      frame.pick = {};
      if (hit.kind == PickHit::Kind::Handle) {
        frame.pick.kind = CanvasPick::Kind::Clear;
      } else {
        frame.pick.kind = CanvasPick::Kind::Single;
        frame.pick.element = hit.element;
      }
    }
  }
  // Any drag, open rectangle, touch or hidden model ends hovering and its timer.
  const bool hover_active = !touch_owns && model_visible(state) && in.hovered && !in.dragged &&
                            !state.rect_select_origin && in.hover_position;
  if (!hover_active) {
    clear_hover(state);
  } else {
    hover_step(state, view, model, hidden, canvas, *in.hover_position, in.time, in.tab_pressed,
               frame);
  }

  // The frame's render parameters with the display options.
  Frame3dParams params = view.frame_params(view.aspect);
  const bool visible = model_visible(state);
  params.show_faces = params.show_faces && visible;
  // Uses `show_faces` as just updated: the edge switch matters only while faces are drawn, so
  // turning it off does not empty a view that shows edges alone.
  params.show_edges = visible && params.show_edges && (state.edges_shown || !params.show_faces);
  if (!params.show_faces) params.cap_faces = 0;
  params.model_color_override = state.model_color_override;
  params.model_opacity = state.model_opacity;
  // Camera motion: single-sampled pictures while the camera moves (a
  // software rasteriser pays about four times for multisampling, which an
  // orbit feels as lag), the multisampled picture once it has been still for
  // a moment. The first picture of a canvas is no motion: it is drawn at
  // full quality straight away.
  const std::optional<glm::mat4> clip =
      params.clip_active == 1 ? std::optional<glm::mat4>(params.clip) : std::nullopt;
  // The clip is compared as well, so dragging the section box counts as motion even with a still
  // camera. Without a previous matrix there is nothing to compare.
  if (state.last_view_proj &&
      (*state.last_view_proj != params.view_proj || state.last_clip != clip))
    state.camera_motion = in.time;
  state.last_view_proj = params.view_proj;
  state.last_clip = clip;
  bool moving = false;
  if (state.camera_motion) {
    // Time left until the picture counts as still. The repaint is asked for at that moment, or
    // sooner if hover needs it; otherwise the coarse picture would stay until the next input.
    const double remaining = (*state.camera_motion - in.time) + kCameraSettleSeconds;
    moving = remaining > 0;
    if (moving) frame.repaint_after = std::min(frame.repaint_after.value_or(remaining), remaining);
  }
  frame.single_sample = moving;
  if (options.touch_mode) {
    // A smaller picture too while the camera moves, the full one at rest.
    frame.size_mode = 1;
    frame.pixel_budget = !moving                            ? 2'000'000u
                         : options.window_min_side < 560.0f ? 520'000u
                                                            : 900'000u;
    // While moving, more than 8 MiB of uploaded data drops edges and cap faces; a smaller model
    // keeps its edges and loses the caps only during a section-box drag.
    if (moving && params.show_faces && !view.locked) {
      if (state.uploaded_bytes > 8'388'608) {
        params.show_edges = false;
        params.cap_faces = 0;
      } else if (state.face_drag || state.rotate_drag) {
        params.cap_faces = 0;
      }
    }
  }
  // A bit mask: only faces that were requested and that `section_cut_faces` reports keep their
  // bit. It comes after the steps that may zero the mask, so that call is then skipped.
  if (params.cap_faces != 0) params.cap_faces &= section_cut_faces(state, model, params, hidden);
  frame.params = params;
  frame.picture_width = canvas_picture_side(W, options.pixels_per_point);
  frame.picture_height = canvas_picture_side(H, options.pixels_per_point);

  // Overlays.
  const bool over_marked_box =
      paint_marked_box(frame.overlay, state, view, canvas, in.hover_position);
  if (!view.locked) {
    paint_section_box(frame.overlay, state, view, canvas, options.touch_mode);
    NavOverlayInput nav;
    // The hover position serves by default; a click takes the interaction position instead, and a
    // tap brings its own position and counts as a click.
    nav.pointer = in.hover_position;
    if (nav_click) nav.pointer = in.interact_position;
    nav.clicked = nav_click;
    if (nav_tap) {
      nav.pointer = touch.position;
      nav.clicked = true;
    }
    navigation_overlay(frame.overlay, state, view, model, canvas, nav);
  } else {
    level_markers(frame.overlay, state, view, model, canvas, options.measure);
  }
  if (state.hovered && in.hover_position) {
    const std::string label = element_label(model, *state.hovered);
    // The index is shown from 1: the second of three hits reads "[2/3]", then the label and the
    // Tab hint. A lone hit shows just its label.
    const std::string text = state.hover_candidates.size() < 2
                                 ? label
                                 : fmt::format("[{}/{}] {}  (Tab)", state.hover_index + 1,
                                               state.hover_candidates.size(), label);
    if (!text.empty()) frame.overlay.tooltip(*in.hover_position, text, 12.0f);
  } else if (over_marked_box && in.hover_position) {
    // The marked element is a linked model's, which the picture does not
    // hold: its box is all there is to point at.
    frame.overlay.tooltip(*in.hover_position, std::string(tr("Отмеченный элемент связи")), 12.0f);
  }
  return frame;
}

}  // namespace dorvek
