#pragma once

// The window's frame until the application object takes it over: a top bar
// with the title and the chrome strip, over the empty work area with the
// language choice of the start screen.

#include <cstdint>
#include <optional>

#include "src/ui/window_commands.hpp"

namespace dorvek {

struct ShellState {
  bool home_visible = true;
  bool home_mcp_section_open = false;
  bool mcp_window_open = false;
  std::optional<std::uint16_t> mcp_port;
  // A title-bar drag has been handed to the window for this press.
  bool move_started = false;
};

inline constexpr float kTopBarHeight = 32;

void draw_shell_frame(WindowCommands& window, ShellState& state);

}  // namespace dorvek
