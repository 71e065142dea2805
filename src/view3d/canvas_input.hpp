#pragma once

// The input of one frame of the 3D canvas, independent of the GUI toolkit:
// the host feeds raw pointer, wheel and key events into a `PointerTracker`,
// which turns them into the frame's canvas response (hover, click, drag,
// double click, wheel, Tab). The ImGui host and the tests feed the same
// tracker, so a replayed event list drives the canvas exactly as a user does.
//
// Positions are interface points in the host's screen coordinates (y down).

#include <cstdint>
#include <optional>
#include <vector>

#include <glm/vec2.hpp>

#include "src/view3d/picking.hpp"

namespace dorvek {

enum class MouseButton : std::uint8_t { Primary = 0, Secondary = 1, Middle = 2 };

struct KeyModifiers {
  bool shift = false;
  bool alt = false;
  bool ctrl = false;
  friend bool operator==(const KeyModifiers&, const KeyModifiers&) = default;
};

struct CanvasEvent {
  enum class Kind : std::uint8_t {
    Move,     // the pointer moved to `position`
    Press,    // `button` went down at `position`
    Release,  // `button` went up at `position`
    Wheel,    // vertical scroll of `scroll` points (positive away from the user)
    Tab,      // the Tab key was pressed
    Leave,    // the pointer left the window
  };
  Kind kind = Kind::Move;
  glm::vec2 position{0.0f};
  MouseButton button = MouseButton::Primary;
  float scroll = 0.0f;
  KeyModifiers modifiers;  // held at the time of the event
  // At a press, its place among successive clicks as the window judged it
  // from the events' own times (2 for a double click's second press); 0
  // where the events do not say, and the frames' times judge.
  int clicks = 0;
};

// What the canvas sees of one frame, as a GUI toolkit reports it for one
// widget that senses click, drag and focus.
struct CanvasFrameInput {
  double time = 0.0;  // GUI clock, seconds
  bool hovered = false;
  std::optional<glm::vec2> hover_position;     // pointer over the canvas
  std::optional<glm::vec2> interact_position;  // pointer while pressed or just released
  bool clicked = false;                        // primary click (press and release, no drag)
  bool secondary_clicked = false;
  bool middle_double_clicked = false;
  bool drag_started = false;
  bool dragged = false;  // a drag is in progress (also on its first frame)
  bool drag_stopped = false;
  glm::vec2 press_origin{0.0f};  // of the drag, or of the click
  glm::vec2 drag_delta{0.0f};    // pointer movement of this frame while dragged
  bool primary_down = false;
  bool secondary_down = false;
  bool middle_down = false;
  KeyModifiers modifiers;
  float scroll_y = 0.0f;  // while hovered
  bool tab_pressed = false;
};

// Keeps the pointer between frames and decides clicks and drags the way a
// desktop toolkit does: a press that moves by more than the drag threshold
// becomes a drag, a release before that is a click unless the button was
// held longer than the click duration; two clicks of one button close in
// time make a double click. A frame's events came at any time since the
// frame before began: the hold counts from the press's frame to the frame
// before the release's, all that the button was surely held, so that slow
// frames (a large model, a busy machine) do not make a quick click a hold.
class PointerTracker {
 public:
  static constexpr float kDragThreshold = 6.0f;     // points
  static constexpr double kClickDuration = 0.8;     // seconds from press to release
  static constexpr double kDoubleClickDelay = 0.3;  // seconds between the two clicks

  // `blocked`: another window or widget covers the canvas this frame (the
  // canvas is not hovered and takes no new press).
  CanvasFrameInput frame(const ScreenRect& canvas, double time,
                         const std::vector<CanvasEvent>& events, bool blocked = false);

  std::optional<glm::vec2> pointer() const { return pointer_; }

 private:
  std::optional<glm::vec2> pointer_;
  KeyModifiers modifiers_;
  bool down_[3] = {false, false, false};
  // The press that belongs to the canvas (started inside it).
  std::optional<MouseButton> pressed_;
  glm::vec2 press_at_{0.0f};
  double press_time_ = 0.0;
  int press_clicks_ = 0;
  // The time of the frame before this one: the release of this frame may
  // have come at once after it began.
  std::optional<double> previous_time_;
  bool dragging_ = false;
  std::optional<MouseButton> last_click_button_;
  double last_click_time_ = -1e9;
};

}  // namespace dorvek
