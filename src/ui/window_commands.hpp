#pragma once

// What the interface may ask of the window it is drawn in. The window chrome
// and the top bar talk to the window only through this, so they run unchanged
// against the real window and against a test double.

#include <filesystem>
#include <string_view>
#include <vector>

namespace dorvek {

// The edge or corner a resize drag starts from.
enum class ResizeEdge : unsigned char {
  TopLeft,
  Top,
  TopRight,
  Right,
  BottomRight,
  Bottom,
  BottomLeft,
  Left,
};

class WindowCommands {
 public:
  virtual ~WindowCommands() = default;

  // The window system's own answer; false when it gives none.
  virtual bool is_maximized() const = 0;
  virtual void close() = 0;
  virtual void set_minimized() = 0;
  virtual void set_maximized(bool maximized) = 0;
  // Hands the pointer drag that is under way to the window manager, which then
  // moves the window until the button is released (a title-bar drag).
  virtual void begin_move() = 0;
  // Draws another frame soon even when no input arrives.
  virtual void request_redraw() = 0;
  // Shows or hides the system's title bar and border (only on a change).
  virtual void set_system_decorations(bool shown) = 0;
  // The title the window system shows (task bar, window list).
  virtual void set_title(std::string_view) {}
  // Hands the press under way to the window manager, which then sizes the
  // window from `edge` until the button is released.
  virtual void begin_resize(ResizeEdge) {}
  // The paths dropped onto the window since the last call.
  virtual std::vector<std::filesystem::path> take_dropped_paths() { return {}; }
  virtual bool has_focus() const { return true; }
  // Draws another frame within `seconds` even when no input arrives (a
  // progress bar that moves).
  virtual void request_redraw_within(double) { request_redraw(); }
  // Whether the window's context can draw the GPU views (OpenGL 4.5).
  virtual bool gpu_views_available() const { return false; }
};

}  // namespace dorvek
