/*
 * Replays a frame's events in order and folds them into one canvas response. The pointer, held
 * buttons, the press the canvas owns and the last click persist between calls, so gestures may
 * span frames. An owned press becomes a drag once it moves far enough; otherwise its release may
 * count as a click, judged by hold time. Frames must arrive in time order, because holds and click
 * pairs are differences of their times.
 */
#include "src/view3d/canvas_input.hpp"

#include <glm/geometric.hpp>

namespace dorvek {

namespace {

bool inside(const ScreenRect& r, const glm::vec2& p) {
  // Half-open: the max edges are outside, so rectangles sharing an edge never both contain a
  // point.
  return p.x >= r.min.x && p.x < r.max.x && p.y >= r.min.y && p.y < r.max.y;
}

}  // namespace

CanvasFrameInput PointerTracker::frame(const ScreenRect& canvas, double time,
                                       const std::vector<CanvasEvent>& events, bool blocked) {
  CanvasFrameInput out;
  out.time = time;
  // Press in the frame at 1.0, release in the next at 2.5: the hold counts as 0, still a click.
  const double surely_held_until = previous_time_.value_or(time);
  previous_time_ = time;
  bool released_here = false;
  for (const CanvasEvent& e : events) {
    if (e.kind != CanvasEvent::Kind::Leave) modifiers_ = e.modifiers;
    const auto b = static_cast<std::size_t>(e.button);
    switch (e.kind) {
      case CanvasEvent::Kind::Move:
        // After a Leave there is no pointer, so the first Move back adds nothing to a running
        // drag.
        if (pressed_ && dragging_ && pointer_) out.drag_delta += e.position - *pointer_;
        pointer_ = e.position;
        if (pressed_ && !dragging_ && glm::length(e.position - press_at_) > kDragThreshold) {
          // The whole way from the press counts, so a drag loses no movement.
          dragging_ = true;
          out.drag_started = true;
          out.drag_delta += e.position - press_at_;
        }
        break;
      case CanvasEvent::Kind::Press:
        pointer_ = e.position;
        down_[b] = true;
        // One press is owned at a time; others still update `down_`.
        if (!pressed_ && !blocked && inside(canvas, e.position)) {
          pressed_ = e.button;
          press_at_ = e.position;
          press_time_ = time;
          press_clicks_ = e.clicks;
          dragging_ = false;
        }
        break;
      case CanvasEvent::Kind::Release:
        if (pointer_ && pressed_ && dragging_) out.drag_delta += e.position - *pointer_;
        pointer_ = e.position;
        down_[b] = false;
        // An empty `pressed_` also differs, so releases of presses begun outside end here.
        if (pressed_ != e.button) break;
        released_here = true;
        out.press_origin = press_at_;
        if (dragging_) {
          out.drag_stopped = true;
        } else if (surely_held_until - press_time_ <= kClickDuration) {
          if (e.button == MouseButton::Primary) out.clicked = true;
          if (e.button == MouseButton::Secondary) out.secondary_clicked = true;
          // Frames' times tell a double click only on quick frames: the
          // window's count, where it gives one, holds on slow ones too.
          const bool paired = press_clicks_ > 0 ? press_clicks_ % 2 == 0
                                                : time - last_click_time_ <= kDoubleClickDelay;
          if (e.button == MouseButton::Middle && last_click_button_ == MouseButton::Middle &&
              paired) {
            out.middle_double_clicked = true;
            last_click_button_.reset();  // a third click starts a new pair
          } else {
            last_click_button_ = e.button;
            last_click_time_ = time;
          }
        }
        pressed_.reset();
        dragging_ = false;
        break;
      case CanvasEvent::Kind::Wheel:
        if (pointer_ && !blocked && inside(canvas, *pointer_)) out.scroll_y += e.scroll;
        break;
      case CanvasEvent::Kind::Tab: out.tab_pressed = true; break;
      case CanvasEvent::Kind::Leave: pointer_.reset(); break;
    }
  }
  out.modifiers = modifiers_;
  out.primary_down = down_[0];
  out.secondary_down = down_[1];
  out.middle_down = down_[2];
  out.hovered = pointer_ && !blocked && inside(canvas, *pointer_);
  if (out.hovered) out.hover_position = pointer_;
  if ((pressed_ || released_here) && pointer_) out.interact_position = pointer_;
  out.dragged = pressed_ && dragging_;
  if (out.dragged) out.press_origin = press_at_;
  // A new press in the release's frame must not overwrite the finished gesture's origin.
  if (pressed_ && !dragging_ && !released_here) out.press_origin = press_at_;
  if (!out.dragged && !out.drag_stopped) out.drag_delta = glm::vec2(0.0f);
  return out;
}

}  // namespace dorvek
