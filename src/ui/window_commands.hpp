#pragma once

// What the interface may ask of the window it is drawn in. The window chrome
// and the top bar talk to the window only through this, so they run unchanged
// against the real window and against a test double.

namespace dorvek {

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
};

}  // namespace dorvek
