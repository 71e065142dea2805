/*
 * Turns raw touch events into drag steps, pinch steps and taps, and applies the steps to a plan or
 * a 3D camera. process keeps the list of fingers that are down and passes position changes to
 * move, which calls the sink with a drag for one finger or a pinch for two. A set press means the
 * gesture began on the canvas; without it fingers are tracked but move nothing. multi_touch holds
 * until the finger list is emptied, so what is left of a pinch neither drags nor taps.
 */
#include "src/view3d/touch_gestures.hpp"

#include <algorithm>

#include <glm/geometric.hpp>

#include "src/view3d/canvas3d_frame.hpp"
#include "src/view3d/section_handles.hpp"

namespace dorvek {

namespace {

bool inside_inclusive(const ScreenRect& r, glm::vec2 p) {
  return p.x >= r.min.x && p.x <= r.max.x && p.y >= r.min.y && p.y <= r.max.y;
}

// An empty canvas_on_top counts as nothing lying over the canvas.
bool qualifies(const TouchFrame& f, glm::vec2 p) {
  return f.accepts_input && inside_inclusive(f.canvas, p) &&
         (!f.canvas_on_top || f.canvas_on_top(p));
}

}  // namespace

void TouchGestures::reset() {
  touches.clear();
  press.reset();
  last_tap.reset();
  dragging = multi_touch = touch_active = false;
}

void TouchGestures::move(std::size_t finger, glm::vec2 p, TouchSink& sink) {
  const glm::vec2 q = touches[finger].position;
  // Stored even when no step follows, so the next step measures from where the finger really is.
  touches[finger].position = p;
  if (!press) return;
  if (touches.size() == 1) {
    if (multi_touch) return;  // what is left of a pinch never drags
    glm::vec2 from = q;
    if (!dragging) {
      // The negated comparison also returns for a NaN distance instead of starting a drag.
      if (!(glm::length(p - press->first) > kDragThreshold)) return;
      // Starting at the press keeps the movement held back by the threshold: from (50, 50), a move
      // to (55, 55) is 7.1 away and waits, then (60, 60) is 14.1 away and sends one step from (50,
      // 50).
      from = press->first;
    }
    if (p != from) sink.drag(press->first, from, p);
    dragging = true;
    last_tap.reset();
    return;
  }
  // With three or more fingers the positions are updated but no step is sent.
  if (touches.size() == 2) {
    const glm::vec2 o = touches[1 - finger].position;
    // Distances below 1 are raised to 1, so fingers on one point cannot divide by zero. With the
    // other finger at x = 100, a move from 200 to 300 gives 200 / 100 = 2.
    const float ratio = std::max(glm::length(o - p), 1.0f) / std::max(glm::length(o - q), 1.0f);
    sink.pinch(ratio, (o + q) * 0.5f, (o + p) * 0.5f);
  }
}

void TouchGestures::move_3d(std::size_t finger, glm::vec2 p, View3dTouchSink& sink) {
  move(finger, p, sink);
}

void TouchGestures::move_plan(std::size_t finger, glm::vec2 p, std::array<double, 2>& center_mm,
                              double& scale, const ScreenRect& canvas) {
  PlanTouchSink sink(center_mm[0], center_mm[1], scale, canvas);
  move(finger, p, sink);
}

TouchOutcome TouchGestures::process(const TouchFrame& f, TouchSink& sink) {
  TouchOutcome out;
  // A repeated call for the same frame returns kind None, so a tap is reported once.
  if (last_frame == f.frame) {
    out.touch_active = touch_active;
    return out;  // this frame's events were handled already
  }
  if (last_frame && f.frame != *last_frame + 1) reset();  // a skipped frame loses fingers
  last_frame = f.frame;
  // Fingers held from earlier frames count even without new events. Any event but FocusLost also
  // sets the flag below, so the frame of the last lift still reports true.
  touch_active = !touches.empty();
  const double t = f.time;
  for (const TouchEvent& e : f.events) {
    if (e.phase == TouchEvent::Phase::FocusLost) {
      touches.clear();
      press.reset();
      last_tap.reset();
      dragging = multi_touch = false;
      continue;
    }
    touch_active = true;
    const auto it = std::find_if(touches.begin(), touches.end(), [&](const TouchPoint& p) {
      return p.device == e.device && p.id == e.id;
    });
    const bool known = it != touches.end();
    switch (e.phase) {
      case TouchEvent::Phase::Start: {
        if (known) break;
        const bool ok = qualifies(f, e.position);
        if (touches.empty()) {
          if (ok) {
            press = std::pair{e.position, t};
          } else {
            press.reset();
            last_tap.reset();
          }
        } else {
          multi_touch = true;
          last_tap.reset();
          // press is set only when the first finger lands, so clearing it here stops the gesture
          // for all fingers until they are up.
          if (!ok) press.reset();
        }
        touches.push_back({e.device, e.id, e.position});
        break;
      }
      case TouchEvent::Phase::Move:
        if (known) {
          move(static_cast<std::size_t>(it - touches.begin()), e.position, sink);
        } else {
          // A finger whose start was not seen has no press position. It is tracked as part of a
          // multi-touch, which blocks drags, pinches and taps until the list empties.
          press.reset();
          multi_touch = true;
          last_tap.reset();
          touches.push_back({e.device, e.id, e.position});
        }
        break;
      case TouchEvent::Phase::End:
      case TouchEvent::Phase::Cancel: {
        if (!known) break;
        const auto index = static_cast<std::size_t>(it - touches.begin());
        if (e.phase == TouchEvent::Phase::End && !multi_touch && touches.size() == 1) {
          // The lift can carry a last movement; handling it first may turn the touch into a drag,
          // which then is no tap.
          move(index, e.position, sink);
          const bool tap =
              !dragging && press && t - press->second <= kTapSeconds && qualifies(f, e.position);
          if (tap) {
            // Both times are those of the lifts: 0.3 s and an offset of (12, 16), which is 20
            // long, make a double tap.
            if (last_tap && t - last_tap->second <= kDoubleTapSeconds &&
                glm::length(e.position - last_tap->first) <= kDoubleTapDistance) {
              out.kind = TouchOutcome::Kind::DoubleTap;
              out.first = last_tap->first;
              out.position = e.position;
              // Cleared so that a third quick tap starts anew as a single tap.
              last_tap.reset();
            } else {
              out.kind = TouchOutcome::Kind::Tap;
              out.position = e.position;
              last_tap = std::pair{e.position, t};
            }
          } else {
            last_tap.reset();
          }
        } else {
          last_tap.reset();
        }
        touches.erase(touches.begin() + static_cast<std::ptrdiff_t>(index));
        if (touches.empty()) {
          press.reset();
          dragging = multi_touch = false;
        }
        break;
      }
      case TouchEvent::Phase::FocusLost: break;
    }
  }
  out.touch_active = touch_active;
  return out;
}

void PlanTouchSink::drag(glm::vec2, glm::vec2 from, glm::vec2 to) {
  // The centre moves against the finger so that the plan follows it: at scale 0.5, 20 pixels to
  // the right lower cx_ by 40.
  cx_ -= (to.x - from.x) / scale_;
  cy_ += (to.y - from.y) / scale_;  // screen y grows downwards, plan y upwards
}

void PlanTouchSink::pinch(float ratio, glm::vec2 old_midpoint, glm::vec2 new_midpoint) {
  // The clamped scale is also used for the new offset below, so the point under the fingers holds
  // at the limits too.
  const double s2 = std::clamp(scale_ * ratio, 0.00001, 50.0);
  const glm::dvec2 m((canvas_.min.x + canvas_.max.x) / 2.0, (canvas_.min.y + canvas_.max.y) / 2.0);
  // b and c are the midpoint's offsets from the canvas middle in plan units, before and after. If
  // the midpoint stays 50 pixels right of the middle while the scale goes from 0.5 to 1, b.x is
  // 100, c.x is 50 and the centre moves by 50.
  const glm::dvec2 b = (glm::dvec2(old_midpoint) - m) / scale_;
  const glm::dvec2 c = (glm::dvec2(new_midpoint) - m) / s2;
  cx_ += b.x - c.x;
  cy_ += c.y - b.y;
  scale_ = s2;
}

namespace {

// Moves the target so that the scene point under `from` (at distance d0)
// lies under `to` (at distance d1).
void follow_point(View3d& view, const ScreenRect& canvas, glm::vec2 from, glm::vec2 to, float d0,
                  float d1) {
  // Half the visible height per unit of distance; it must agree with View3d::view_projection (0.42
  // orthographic, tan 22.5° in perspective), or the scene would slip under the finger.
  const float k = view.orthographic ? 0.42f : 0.41421357f;
  const float h = std::max(canvas.height(), 1.0f);
  // Scene units per pixel at each distance.
  const float u0 = d0 * k * 2 / h, u1 = d1 * k * 2 / h;
  const glm::vec2 c = (canvas.min + canvas.max) * 0.5f;
  const CameraAxes axes = view.camera_rotation();
  const glm::vec2 a = (from - c) * u0, b = (to - c) * u1;
  view.target += axes.right * (a.x - b.x) - axes.up * (a.y - b.y);
}

}  // namespace

void View3dTouchSink::drag(glm::vec2 press, glm::vec2 from, glm::vec2 to) {
  if (drag_section_box(state_, view_, canvas_, press, from, to)) return;
  if (view_.locked) {
    // Equal distances make this a pure pan.
    follow_point(view_, canvas_, from, to, view_.distance, view_.distance);
    return;
  }
  orbit_camera(view_, to.x - from.x, to.y - from.y);
}

void View3dTouchSink::pinch(float ratio, glm::vec2 old_midpoint, glm::vec2 new_midpoint) {
  // Also turns away NaN, which fails the first comparison.
  if (!(ratio > 0.0f) || !std::isfinite(ratio)) return;
  const float d0 = view_.distance;
  // Fingers moving apart give a ratio above 1 and so a shorter distance. Clamping comes first so
  // that follow_point works with the distance really reached.
  const float d1 = std::clamp(d0 / ratio, kMinDistance, kMaxDistance);
  follow_point(view_, canvas_, old_midpoint, new_midpoint, d0, d1);
  view_.distance = d1;
}

}  // namespace dorvek
