#include "src/ui/x11_button_times.hpp"

#include <algorithm>
#include <chrono>
#include <thread>

#include <GLFW/glfw3.h>
#define GLFW_EXPOSE_NATIVE_X11
#include <GLFW/glfw3native.h>
#include <X11/Xatom.h>
#include <X11/Xlib.h>

namespace dorvek {

std::int64_t ServerClock::unwrapped(std::uint32_t server_ms) const {
  if (!seen_) return server_ms;
  // The nearest count with these low 32 bits to the last one seen.
  const auto step = static_cast<std::int32_t>(server_ms - static_cast<std::uint32_t>(last_ms_));
  return last_ms_ + step;
}

void ServerClock::observe(std::uint32_t server_ms, double read_at) {
  const std::int64_t ms = unwrapped(server_ms);
  if (!seen_ || ms > last_ms_) last_ms_ = ms;
  seen_ = true;
  const double bound = read_at - static_cast<double>(ms) / 1000.0;
  offset_ = offset_ ? std::min(*offset_, bound) : bound;
}

std::optional<double> ServerClock::local_seconds(std::uint32_t server_ms) const {
  if (!offset_) return std::nullopt;
  return static_cast<double>(unwrapped(server_ms)) / 1000.0 + *offset_;
}

struct X11ButtonTimes::Recorder {
  static int record(Display*, XEvent* event, XPointer self);
  static int is_clock_change(Display*, XEvent* event, XPointer atom);
};

X11ButtonTimes::X11ButtonTimes(GLFWwindow* window)
    : display_(glfwGetX11Display()), window_(display_ ? glfwGetX11Window(window) : 0) {
  if (display_ && window_) synchronise();
}

int X11ButtonTimes::Recorder::is_clock_change(Display*, XEvent* event, XPointer atom) {
  return event->type == PropertyNotify &&
         event->xproperty.atom == *reinterpret_cast<const Atom*>(atom);
}

// An empty append to a property of the window makes the server send a
// change stamped with its clock's now: read at once, it places the server's
// clock on the program's to within the round trip. Both clocks are the
// machine's monotonic one, so once is enough.
void X11ButtonTimes::synchronise() {
  auto* display = static_cast<Display*>(display_);
  XWindowAttributes attributes{};
  if (!XGetWindowAttributes(display, window_, &attributes) ||
      !(attributes.your_event_mask & PropertyChangeMask))
    return;
  Atom atom = XInternAtom(display, "DORVEK_CLOCK", False);
  XChangeProperty(display, window_, atom, XA_STRING, 8, PropModeAppend, nullptr, 0);
  XFlush(display);
  XEvent change;
  // A server that does not answer within a second costs the stamps' start,
  // not the window: the scans bound the offset on their own.
  for (int tries = 0; tries < 1000; ++tries) {
    if (XCheckIfEvent(display, &change, Recorder::is_clock_change,
                      reinterpret_cast<XPointer>(&atom))) {
      clock_.observe(static_cast<std::uint32_t>(change.xproperty.time), glfwGetTime());
      synchronised_ = true;
      return;
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
}

int X11ButtonTimes::Recorder::record(Display*, XEvent* event, XPointer self) {
  auto& times = *reinterpret_cast<X11ButtonTimes*>(self);
  // Every stamped event tells the clocks' offset; the pointer's moves come
  // often, and some as soon as they were made.
  switch (event->type) {
    case KeyPress:
    case KeyRelease: times.clock_.observe(event->xkey.time, times.scan_at_); break;
    case MotionNotify: times.clock_.observe(event->xmotion.time, times.scan_at_); break;
    case EnterNotify:
    case LeaveNotify: times.clock_.observe(event->xcrossing.time, times.scan_at_); break;
    case ButtonPress:
    case ButtonRelease: times.clock_.observe(event->xbutton.time, times.scan_at_); break;
    default: break;
  }
  if (event->type != ButtonPress && event->type != ButtonRelease) return False;
  if (event->xbutton.window != times.window_) return False;
  // The library's numbering: 1 to 3 are left, middle and right; 4 to 7 are
  // the wheel's and no button; the rest follow on from 3.
  const unsigned int b = event->xbutton.button;
  int glfw_button = -1;
  if (b == Button1) glfw_button = 0;
  if (b == Button2) glfw_button = 2;
  if (b == Button3) glfw_button = 1;
  if (b > 7) glfw_button = static_cast<int>(b) - 5;
  if (glfw_button >= 0)
    times.seen_.push_back(
        {glfw_button, event->type == ButtonPress, static_cast<std::uint32_t>(event->xbutton.time)});
  return False;
}

void X11ButtonTimes::scan(double now) {
  if (!display_) return;
  // Whatever an earlier scan saw has been handed over since, or is seen again.
  seen_.clear();
  scan_at_ = now;
  XEvent unused;
  // Never true: every event stays where it is, each seen once.
  XCheckIfEvent(static_cast<Display*>(display_), &unused, Recorder::record,
                reinterpret_cast<XPointer>(this));
}

std::optional<double> X11ButtonTimes::take(int glfw_button, bool pressed) {
  while (!seen_.empty()) {
    const Seen next = seen_.front();
    seen_.pop_front();
    if (next.glfw_button == glfw_button && next.pressed == pressed)
      return clock_.local_seconds(next.server_ms);
  }
  return std::nullopt;
}

}  // namespace dorvek
