#pragma once

// The toolkit reads the mouse buttons once a frame and counts a double click
// from the starts of the frames that saw the presses: with frames of 150 ms
// and more (a large model, a software rasteriser, a busy machine) the press,
// the release and the second press fall into three frames, too far apart,
// and no double click can be made at all. A press and release read by one
// frame's poll, and a whole double click read by one, became a single click.
// `PointerButtons` takes the buttons' events as the window system delivers
// them, hands them to the toolkit one change of a button per frame (so no
// click is lost, however many arrive together), and counts successive clicks
// from the events' own times and places.

#include <array>
#include <deque>

#include <imgui.h>

namespace dorvek {

// A mouse button's press or release, when it was read and where the pointer
// then was (window points, as the toolkit's pointer).
struct ButtonEvent {
  int button = 0;
  bool pressed = false;
  double seconds = 0;
  ImVec2 at{};
};

// Counts successive clicks of a button the way the desktop does: a press
// within the interval of the button's previous press, and within the
// distance of it, adds one to the count; any other press starts at one.
class ClickCounter {
 public:
  ClickCounter(double interval_seconds, float max_distance);
  // The count this press makes for its button (1 for a single click, 2 for a
  // double click, 3 for a triple one, ...).
  int press(int button, double seconds, ImVec2 at);

 private:
  struct Last {
    double seconds = 0;
    ImVec2 at{};
    int count = 0;
  };
  double interval_;
  float max_distance_;
  std::array<Last, ImGuiMouseButton_COUNT> last_{};
};

class PointerButtons {
 public:
  // Windows' default interval, the one Revit's users' hands know; it also
  // leaves room for the frame by which the reading of an event may lag it.
  static constexpr double kDoubleClickSeconds = 0.5;

  // `max_distance`: the toolkit's own (io.MouseDoubleClickMaxDist).
  explicit PointerButtons(float max_distance = 6.0f);

  // An event as the window system delivered it; buttons the toolkit has no
  // state for are left out.
  void note(const ButtonEvent& event);

  // Before the toolkit's new frame: the buttons' state after this frame's
  // events (at most one change of each button), and the pointer where the
  // last of them happened, when the window knows the pointer at all.
  void begin_frame(ImGuiIO& io);
  // After the toolkit's new frame: the click counts of the presses it saw,
  // judged from the events' times, in place of its own judged from frames.
  void count_clicks(ImGuiIO& io) const;
  // The interface takes `button` as up (its release went elsewhere, e.g. to
  // the window manager that moved the window).
  void let_go(int button);
  // Events not yet handed to the toolkit: another frame must follow.
  bool pending() const { return !queue_.empty(); }

 private:
  struct Queued {
    ButtonEvent event;
    int count = 0;
  };
  ClickCounter counter_;
  std::deque<Queued> queue_;
  std::array<bool, ImGuiMouseButton_COUNT> down_{};
  // The count of each button's press handed out in the current frame.
  std::array<int, ImGuiMouseButton_COUNT> pressed_now_{};
};

}  // namespace dorvek
