#pragma once

// One row of a view's right-click menu, drawn with Dear ImGui: the command's
// name on the left and, where it has one, its shortcut on the right ("MV",
// "Ctrl+C", "Esc", ...). The view menus build their rows with it, one call
// per row, and run the row's command when it returns true.

#include <string_view>

struct ImFont;

namespace dorvek {

struct ContextMenuFonts {
  ImFont* label = nullptr;     // proportional, drawn at 12 points; the current font when null
  ImFont* shortcut = nullptr;  // monospace, drawn at 10.5 points; the current font when null
};

// At least 232 points wide and 22 tall; true when an enabled row was clicked
// with the primary button (or activated from the keyboard).
bool context_menu_row(std::string_view label, std::string_view shortcut, bool enabled,
                      const ContextMenuFonts& fonts = {});

}  // namespace dorvek
