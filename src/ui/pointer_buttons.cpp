#include "src/ui/pointer_buttons.hpp"

#include <optional>

namespace dorvek {

ClickCounter::ClickCounter(double interval_seconds, float max_distance)
    : interval_(interval_seconds), max_distance_(max_distance) {}

int ClickCounter::press(int button, double seconds, ImVec2 at) {
  Last& last = last_[button];
  const float dx = at.x - last.at.x, dy = at.y - last.at.y;
  const double since = seconds - last.seconds;
  const bool repeated = last.count > 0 && since >= 0 && since < interval_ &&
                        dx * dx + dy * dy < max_distance_ * max_distance_;
  last = {seconds, at, repeated ? last.count + 1 : 1};
  return last.count;
}

PointerButtons::PointerButtons(float max_distance) : counter_(kDoubleClickSeconds, max_distance) {}

void PointerButtons::note(const ButtonEvent& event) {
  if (event.button < 0 || event.button >= ImGuiMouseButton_COUNT) return;
  const int count = event.pressed ? counter_.press(event.button, event.seconds, event.at) : 0;
  queue_.push_back({event, count});
}

void PointerButtons::begin_frame(ImGuiIO& io) {
  pressed_now_.fill(0);
  std::array<bool, ImGuiMouseButton_COUNT> changed{};
  std::optional<ImVec2> at;
  // In the order they came: a second change of a button, and everything
  // after it, waits for the next frame.
  while (!queue_.empty()) {
    const Queued& next = queue_.front();
    const int b = next.event.button;
    if (changed[b]) break;
    changed[b] = true;
    if (next.event.pressed == down_[b]) {
      // A press of a button taken as held: its release went elsewhere. It is
      // let go in this frame and pressed in the next.
      if (next.event.pressed) {
        down_[b] = false;
        continue;
      }
      // A release of a button already let go.
      changed[b] = false;
      queue_.pop_front();
      continue;
    }
    down_[b] = next.event.pressed;
    if (next.event.pressed) pressed_now_[b] = next.count;
    at = next.event.at;
    queue_.pop_front();
  }
  for (int b = 0; b < ImGuiMouseButton_COUNT; ++b) io.MouseDown[b] = down_[b];
  if (at && ImGui::IsMousePosValid(&io.MousePos)) io.MousePos = *at;
}

void PointerButtons::count_clicks(ImGuiIO& io) const {
  for (int b = 0; b < ImGuiMouseButton_COUNT; ++b) {
    if (!io.MouseClicked[b] || pressed_now_[b] == 0) continue;
    const auto count = static_cast<ImU16>(pressed_now_[b]);
    io.MouseClickedCount[b] = count;
    io.MouseClickedLastCount[b] = count;
    io.MouseDoubleClicked[b] = count == 2;
  }
}

void PointerButtons::let_go(int button) {
  if (button >= 0 && button < ImGuiMouseButton_COUNT) down_[button] = false;
}

}  // namespace dorvek
