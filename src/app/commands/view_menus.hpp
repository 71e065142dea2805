#pragma once

// The small menus that act on the active view: the selection, hiding,
// isolation, visual style and snap override submenus of the view's
// right-click menu, and the hide/isolate and visual style menus of the view
// control bar. Each body is drawn every frame its menu is open. Apart from
// the control bar's style menu, none acts itself: an entry leaves a command
// (or the one request) in the host's slots, and the host runs it after the
// menu was drawn, so the command decides what it does without a selection.

#include <optional>

#include "src/app/commands/command.hpp"

namespace dorvek::commands {

// The right-click menu's submenus: a chosen entry writes its slot and sets
// `menu_done`, on which the host closes the whole menu.
void select_instances_menu_body(bool& select_visible_instances, bool& menu_done,
                                std::optional<Command>& pending_command);
void hide_in_view_menu_body(std::optional<Command>& pending_command, bool& menu_done);
void isolate_in_view_menu_body(std::optional<Command>& pending_command, bool& menu_done);
void visual_style_code_menu_body(std::optional<Command>& pending_command, bool& menu_done);
void snap_override_menu_body(std::optional<Command>& pending_command, bool& menu_done);

// The control bar's menus, drawn in their popups, which a chosen entry
// closes. The style menu writes the view's style at once.
void view_bar_hide_menu_body(std::optional<Command>& pending_command);
void view_bar_style_menu_body(VisualStyle& style);

}  // namespace dorvek::commands
