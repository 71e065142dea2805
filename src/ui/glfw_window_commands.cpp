#include "src/ui/glfw_window_commands.hpp"

#include <GLFW/glfw3.h>
#define GLFW_EXPOSE_NATIVE_X11
#include <string>

#include <GLFW/glfw3native.h>
#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <imgui.h>

namespace dorvek {
namespace {

// From the window-manager hints standard: "move the window with the pointer",
// started by an ordinary application.
constexpr long kMoveResizeMove = 8;
// The same request's directions for sizing, clockwise from the top-left corner.
constexpr long kMoveResizeSize[] = {0, 1, 2, 3, 4, 5, 6, 7};
constexpr long kSourceApplication = 1;

// Whether the running window manager says it moves windows on request.
bool manager_supports(Display* display, Atom wanted) {
  Atom supported = XInternAtom(display, "_NET_SUPPORTED", True);
  if (supported == None) return false;
  Atom type = None;
  int format = 0;
  unsigned long count = 0, after = 0;
  unsigned char* data = nullptr;
  if (XGetWindowProperty(display, DefaultRootWindow(display), supported, 0, 4096, False, XA_ATOM,
                         &type, &format, &count, &after, &data) != Success ||
      !data) {
    return false;
  }
  bool found = false;
  const Atom* atoms = reinterpret_cast<const Atom*>(data);
  for (unsigned long i = 0; i < count && !found; ++i) found = atoms[i] == wanted;
  XFree(data);
  return found;
}

bool pointer_button_down(Display* display) {
  Window root = 0, child = 0;
  int rx = 0, ry = 0, wx = 0, wy = 0;
  unsigned int mask = 0;
  if (!XQueryPointer(display, DefaultRootWindow(display), &root, &child, &rx, &ry, &wx, &wy,
                     &mask)) {
    return false;
  }
  return (mask & Button1Mask) != 0;
}

}  // namespace

bool GlfwWindowCommands::is_maximized() const {
  return glfwGetWindowAttrib(window_, GLFW_MAXIMIZED) == GLFW_TRUE;
}

void GlfwWindowCommands::close() { glfwSetWindowShouldClose(window_, GLFW_TRUE); }

void GlfwWindowCommands::set_minimized() { glfwIconifyWindow(window_); }

void GlfwWindowCommands::set_maximized(bool maximized) {
  if (maximized) {
    glfwMaximizeWindow(window_);
  } else {
    glfwRestoreWindow(window_);
  }
}

void GlfwWindowCommands::begin_move() {
  if (tracking_) return;
  Display* display = glfwGetX11Display();
  Atom move = display ? XInternAtom(display, "_NET_WM_MOVERESIZE", False) : None;
  double cx = 0, cy = 0;
  int wx = 0, wy = 0;
  glfwGetCursorPos(window_, &cx, &cy);
  glfwGetWindowPos(window_, &wx, &wy);
  if (display && move != None && manager_supports(display, move)) {
    // The press that started the drag holds an implicit grab on our window;
    // the window manager can take the pointer only once we let go of it.
    XUngrabPointer(display, CurrentTime);
    XEvent event{};
    event.xclient.type = ClientMessage;
    event.xclient.window = glfwGetX11Window(window_);
    event.xclient.message_type = move;
    event.xclient.format = 32;
    event.xclient.data.l[0] = wx + static_cast<long>(cx);
    event.xclient.data.l[1] = wy + static_cast<long>(cy);
    event.xclient.data.l[2] = kMoveResizeMove;
    event.xclient.data.l[3] = Button1;
    event.xclient.data.l[4] = kSourceApplication;
    XSendEvent(display, DefaultRootWindow(display), False,
               SubstructureRedirectMask | SubstructureNotifyMask, &event);
    XFlush(display);
    handed_to_manager_ = true;
    return;
  }
  tracking_ = true;
  start_pointer_x_ = wx + cx;
  start_pointer_y_ = wy + cy;
  start_window_x_ = wx;
  start_window_y_ = wy;
}

void GlfwWindowCommands::track_pointer() {
  Display* display = glfwGetX11Display();
  const bool glfw_pressed = glfwGetMouseButton(window_, GLFW_MOUSE_BUTTON_LEFT) == GLFW_PRESS;
  if (tracking_) {
    if (!glfw_pressed) {
      tracking_ = false;
      return;
    }
    double cx = 0, cy = 0;
    int wx = 0, wy = 0;
    glfwGetCursorPos(window_, &cx, &cy);
    glfwGetWindowPos(window_, &wx, &wy);
    const double px = wx + cx, py = wy + cy;
    glfwSetWindowPos(window_, start_window_x_ + static_cast<int>(px - start_pointer_x_),
                     start_window_y_ + static_cast<int>(py - start_pointer_y_));
    return;
  }
  // After a move handed to the window manager the button's release went to
  // the manager, not to us: without this the interface would think the button
  // is still held and miss the next click. Only then: at any other time a
  // button the server has up though its release is not read yet is a quick
  // click, whose press this would drop.
  if (!handed_to_manager_) return;
  if (!glfw_pressed) {
    handed_to_manager_ = false;
  } else if (display && !pointer_button_down(display)) {
    ImGui::GetIO().MouseDown[0] = false;
    handed_to_manager_ = false;
  }
}

void GlfwWindowCommands::set_title(std::string_view title) {
  glfwSetWindowTitle(window_, std::string(title).c_str());
}

void GlfwWindowCommands::request_redraw_within(double seconds) {
  const double at = glfwGetTime() + seconds;
  if (redraw_at_ < 0 || at < redraw_at_) redraw_at_ = at;
}

std::optional<double> GlfwWindowCommands::wait_seconds() {
  if (redraw_at_ < 0) return std::nullopt;
  const double left = redraw_at_ - glfwGetTime();
  if (left <= 0) {
    redraw_at_ = -1;
    return 0.0;
  }
  return left;
}

bool GlfwWindowCommands::has_focus() const {
  return glfwGetWindowAttrib(window_, GLFW_FOCUSED) == GLFW_TRUE;
}

std::vector<std::filesystem::path> GlfwWindowCommands::take_dropped_paths() {
  std::vector<std::filesystem::path> out;
  out.swap(dropped_);
  return out;
}

void GlfwWindowCommands::begin_resize(ResizeEdge edge) {
  Display* display = glfwGetX11Display();
  Atom move = display ? XInternAtom(display, "_NET_WM_MOVERESIZE", False) : None;
  // Without a window manager that sizes windows on request the edges do
  // nothing; the window keeps its size (and the system frame, if any).
  if (!display || move == None || !manager_supports(display, move)) return;
  double cx = 0, cy = 0;
  int wx = 0, wy = 0;
  glfwGetCursorPos(window_, &cx, &cy);
  glfwGetWindowPos(window_, &wx, &wy);
  XUngrabPointer(display, CurrentTime);
  XEvent event{};
  event.xclient.type = ClientMessage;
  event.xclient.window = glfwGetX11Window(window_);
  event.xclient.message_type = move;
  event.xclient.format = 32;
  event.xclient.data.l[0] = wx + static_cast<long>(cx);
  event.xclient.data.l[1] = wy + static_cast<long>(cy);
  event.xclient.data.l[2] = kMoveResizeSize[static_cast<int>(edge)];
  event.xclient.data.l[3] = Button1;
  event.xclient.data.l[4] = kSourceApplication;
  XSendEvent(display, DefaultRootWindow(display), False,
             SubstructureRedirectMask | SubstructureNotifyMask, &event);
  XFlush(display);
}

bool GlfwWindowCommands::take_redraw_request() {
  const bool asked = redraw_;
  redraw_ = false;
  return asked;
}

void GlfwWindowCommands::set_system_decorations(bool shown) {
  const bool now = glfwGetWindowAttrib(window_, GLFW_DECORATED) == GLFW_TRUE;
  if (now != shown) glfwSetWindowAttrib(window_, GLFW_DECORATED, shown ? GLFW_TRUE : GLFW_FALSE);
}

}  // namespace dorvek
