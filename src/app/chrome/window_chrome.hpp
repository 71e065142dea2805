#pragma once

// The strip at the right end of the top bar: the three window buttons (close,
// maximise or restore, minimise), the status pill of the built-in MCP server
// and the language pill. It owns no state: the host passes what it shows each
// frame and the strip applies a click's effect at once.

#include <cstdint>
#include <optional>

#include <imgui.h>

#include "src/ui/window_commands.hpp"

namespace dorvek {

struct ChromeInputs {
  // Top-right corner of the bar and its height; the strip grows leftwards.
  ImVec2 bar_top_right{0, 0};
  float bar_height = 32;
  // The tablet and phone layouts leave moving, sizing and closing to the
  // system's own frame and show only the two pills.
  bool window_buttons = true;
  bool home_visible = false;
  bool* home_mcp_section_open = nullptr;
  bool* mcp_window_open = nullptr;
  // Loopback port of the desktop MCP server while it runs.
  std::optional<std::uint16_t> mcp_port;
};

// Draws the strip into the current window and returns its left edge.
float window_chrome_ui(WindowCommands& window, const ChromeInputs& inputs);

// Whether the window keeps the system's title bar and border. Only a layout
// that draws its own title bar (a drag moves the window) and its own resize
// edges may do without them, and only a desktop layout of at least 1000
// points: a window that can be neither moved nor closed is a trap.
bool keeps_system_decorations(bool own_title_bar_and_edges, float width_points);

inline constexpr float kNarrowestDesktopWidth = 1000;

}  // namespace dorvek
