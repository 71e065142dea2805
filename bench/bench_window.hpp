#pragma once

// What the window benchmarks share: an idle window for the interface to
// ask about (no title bar of its own to move, redraws ignored) and one
// offscreen OpenGL picture per process to draw into.

#include <memory>
#include <string>

#include "src/ui/offscreen_frame.hpp"
#include "src/ui/window_commands.hpp"

namespace dorvek::bench {

class BenchWindow final : public WindowCommands {
 public:
  bool is_maximized() const override { return true; }
  void close() override {}
  void set_minimized() override {}
  void set_maximized(bool) override {}
  void begin_move() override {}
  void request_redraw() override {}
  void set_system_decorations(bool) override {}
};

// Made on first use; none where no OpenGL context can be made.
inline OffscreenFrame* offscreen_frame() {
  static std::string error;
  static std::unique_ptr<OffscreenFrame> frame = OffscreenFrame::create(error);
  return frame.get();
}

}  // namespace dorvek::bench
