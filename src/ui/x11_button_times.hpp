#pragma once

// A button callback of the window library says which button went down or up,
// not when: the time at the callback is that of the poll, which on a slow
// frame (a large model, a loaded machine) comes a whole frame after the
// press. The X server stamps every event with its own clock. `X11ButtonTimes`
// reads those stamps from the events waiting for the window just before the
// library takes them, and hands each to the callback of its event, on the
// program's clock.

#include <cstdint>
#include <deque>
#include <optional>

struct GLFWwindow;

namespace dorvek {

// The X server's millisecond stamps on the program's clock (seconds). The
// server's clock is taken to run at the program's, a fixed offset apart:
// every stamp read at a known time of the program bounds that offset from
// above, and the least bound seen is the nearest. The 32-bit stamps wrap
// after 49 days; they are counted on across the wrap.
class ServerClock {
 public:
  // The stamp `server_ms` was read at the program's `read_at`.
  void observe(std::uint32_t server_ms, double read_at);
  // `server_ms` on the program's clock; nothing before any observation.
  std::optional<double> local_seconds(std::uint32_t server_ms) const;

 private:
  std::int64_t unwrapped(std::uint32_t server_ms) const;

  std::optional<double> offset_;
  std::int64_t last_ms_ = 0;
  bool seen_ = false;
};

class X11ButtonTimes {
 public:
  // Reads nothing where the window is not an X window.
  explicit X11ButtonTimes(GLFWwindow* window);

  // Notes the button events now waiting for the window (those in the
  // client's queue and those the server has sent), leaving all of them in
  // place. `now`: the program's clock.
  void scan(double now);
  // The time of the next button event the library hands over, when it was
  // among those scanned: `glfw_button` as the library numbers buttons.
  std::optional<double> take(int glfw_button, bool pressed);
  // Whether the server's clock was placed on the program's at the start.
  bool synchronised() const { return synchronised_; }

 private:
  struct Seen {
    int glfw_button = 0;
    bool pressed = false;
    std::uint32_t server_ms = 0;
  };
  // The predicates the queue's scans call on each event.
  struct Recorder;

  void synchronise();

  void* display_ = nullptr;   // the X connection (Display*)
  unsigned long window_ = 0;  // its X window
  ServerClock clock_;
  double scan_at_ = 0;
  bool synchronised_ = false;
  std::deque<Seen> seen_;
};

}  // namespace dorvek
