#pragma once

// The toolkit's own menu entries, named in the frame's item record
// (item_labels.hpp) as they are drawn: a screen test then finds an entry by
// the text the user reads, and whether it is enabled or selected, and clicks
// it where it is, through the same input a user gives. Each behaves exactly
// as the toolkit call it wraps.

#include <string>

namespace dorvek {

// ImGui::MenuItem: true when chosen.
bool labelled_menu_item(const std::string& label, bool enabled = true);
// ImGui::BeginMenu: true while the submenu is open (close it with EndMenu).
bool begin_labelled_menu(const std::string& label, bool enabled = true);
// ImGui::Selectable in a menu: true when chosen.
bool labelled_selectable(const std::string& label, bool selected);

}  // namespace dorvek
