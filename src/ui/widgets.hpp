#pragma once

// The custom-painted widgets of the ribbon, the docked panels and the project
// browser. Each allocates its own rectangle at the cursor, paints it with the
// toolkit's painter and keeps no state of its own. Sizes are interface points.

#include <set>
#include <string>
#include <string_view>

#include "src/ui/icon.hpp"

namespace dorvek {

// A ribbon command: the icon over up to a few label lines ("\n" separates
// them), max(widest line + 10, 46) wide and 64 tall. Returns whether it was
// clicked; a disabled button never is. `surface`, the opaque colour the
// button lies on, lets its icon come from a tile drawn once (0: unknown, the
// icon's triangles are drawn every time).
bool ribbon_large_button(Icon icon, std::string_view label, bool enabled, bool active,
                         std::string_view tooltip, ImU32 surface = 0);

// The widths the two take, in points, for laying a row out before drawing it.
float ribbon_large_button_width(std::string_view label);
float ribbon_tab_width(std::string_view title);

// A tab of the ribbon's tab strip; `contextual` for the contextual modify tab.
bool ribbon_tab(std::string_view title, bool selected, bool contextual);

// A 22 x 22 button with a 16 x 16 icon (top bar, panels).
bool icon_button(Icon icon, std::string_view tooltip, bool enabled);

// The 18-point title row of a docked panel, the full available width.
void panel_header(std::string_view title);

struct TreeRowResult {
  bool clicked = false;
  bool double_clicked = false;
  bool hovered = false;
  bool expanded = false;  // after this frame's toggle
};

// The height of one project browser row; a row out of sight may be stood
// for by `skip_tree_row`, which takes the same room and draws nothing.
inline constexpr float kTreeRowHeight = 18;
// Whether the next row would be in sight in the current window.
bool tree_row_in_sight();
void skip_tree_row();

// One node of the project browser tree. `expanded` holds the keys of the open
// nodes; a click on the plus/minus box (left of x0 + 12) or a double click
// anywhere on the row opens or closes a node that has children.
TreeRowResult project_tree_row(std::set<std::string>& expanded, std::string_view key,
                               unsigned depth, Icon icon, std::string_view label, bool has_children,
                               bool selected);

}  // namespace dorvek
