#pragma once

// The main window's answers to the interface's window commands, through GLFW
// and, for moving, the X window manager.

#include <optional>

#include "src/ui/window_commands.hpp"

struct GLFWwindow;

namespace dorvek {

class GlfwWindowCommands final : public WindowCommands {
 public:
  explicit GlfwWindowCommands(GLFWwindow* window) : window_(window) {}

  bool is_maximized() const override;
  void close() override;
  void set_minimized() override;
  void set_maximized(bool maximized) override;
  void begin_move() override;
  void request_redraw() override { redraw_ = true; }
  void set_system_decorations(bool shown) override;
  void set_title(std::string_view title) override;
  void begin_resize(ResizeEdge edge) override;
  std::vector<std::filesystem::path> take_dropped_paths() override;
  bool has_focus() const override;
  void request_redraw_within(double seconds) override;
  bool gpu_views_available() const override { return gpu_views_; }
  void set_gpu_views_available(bool available) { gpu_views_ = available; }
  // How long the loop may sleep waiting for input: until the earliest
  // redraw asked for with a delay, or none when nothing asked for one (the
  // loop then sleeps until input or a worker's wake-up arrives).
  std::optional<double> wait_seconds();

  // Called by the window's drop callback.
  void add_dropped_path(std::filesystem::path path) { dropped_.push_back(std::move(path)); }

  // Called once per frame before the interface reads its input: follows the
  // pointer while a move the window manager could not take is under way, and
  // lets go of a button press the window manager swallowed.
  void track_pointer();
  // Whether a redraw was asked for since the last call.
  bool take_redraw_request();

 private:
  GLFWwindow* window_;
  bool redraw_ = false;
  std::vector<std::filesystem::path> dropped_;
  bool gpu_views_ = false;
  double redraw_at_ = -1;  // glfwGetTime() of a delayed redraw, or -1
  // Pointer tracking when the window manager does not move windows itself:
  // the pointer's screen position and the window's position at the start.
  bool tracking_ = false;
  // A move was handed to the window manager: the press's release goes to it.
  bool handed_to_manager_ = false;
  double start_pointer_x_ = 0, start_pointer_y_ = 0;
  int start_window_x_ = 0, start_window_y_ = 0;
};

}  // namespace dorvek
