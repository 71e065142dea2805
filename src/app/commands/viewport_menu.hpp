#pragma once

// The menu a secondary click opens over the plan or the 3D view: what makes
// sense at that spot (comment, cancel the tool, snap override, repeat the
// last command, the selection's commands, paste and select-all with nothing
// selected, the view's commands). It never acts itself: it writes the chosen
// command or one request into the context, and the host acts after it drew.

#include <array>
#include <cstdint>
#include <optional>
#include <set>
#include <string>
#include <unordered_set>
#include <utility>

#include "src/app/commands/command.hpp"

namespace dorvek::commands {

// The open menu, held by the application object while it is shown.
struct ContextMenuState {
  std::optional<std::array<double, 2>> plan_point;  // millimetres; absent over the 3D view
  std::array<float, 2> screen_pos{};                // points
  bool in_3d = false;
  // The menu's height as the last frame drew it (points); 0 before.
  float height = 0;
};

struct ViewportMenuContext {
  // In.
  std::optional<std::string> title;
  bool in_3d = false;
  std::optional<std::array<double, 2>> plan_point;
  bool has_selection = false;
  bool tool_active = false;
  std::optional<std::pair<std::string, Command>> last_command;
  bool model_open = false;
  const std::unordered_set<std::int64_t>* pinned = nullptr;
  const std::set<std::int64_t>* selection = nullptr;
  bool clipboard_filled = false;
  bool view_has_hidden = false;
  // Out: at most one of them per frame, and `close` with it.
  std::optional<Command> chosen;
  std::optional<Command> repeat;
  bool select_visible_instances = false;
  bool clear_selection = false;
  bool toggle_properties = false;
  bool close = false;
};

// Pin while any selected element is unpinned (or without a model), else unpin.
Command pin_or_unpin(const ViewportMenuContext& context);

// The menu's rows, drawn into the menu's own area (the host makes the area).
void show_viewport_context_menu(ViewportMenuContext& context);

// One menu row: at least 232 points wide and 22 high, the label 8 points in,
// the shortcut hint right-aligned; only an enabled row can be clicked.
bool menu_item_row(std::string_view label, std::string_view hint, bool enabled);

// Where the menu's top-left corner goes: the click clamped into the window
// (4 points from its left and top edges, 255 from its right, 340 from its
// bottom; the left and top limits win in a window too small for both). A
// menu known to be taller than 340 points keeps its whole `height` and 4
// points above the bottom edge: the rows past the edge could not be reached.
std::array<float, 2> context_menu_position(std::array<float, 2> click, float left, float top,
                                           float right, float bottom, float height = 0);

}  // namespace dorvek::commands
