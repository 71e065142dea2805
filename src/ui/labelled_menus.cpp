#include "src/ui/labelled_menus.hpp"

#include <imgui.h>

#include "src/ui/item_labels.hpp"

namespace dorvek {

bool labelled_menu_item(const std::string& label, bool enabled) {
  const bool chosen = ImGui::MenuItem(label.c_str(), nullptr, false, enabled);
  describe_item(label, enabled);
  return chosen;
}

bool begin_labelled_menu(const std::string& label, bool enabled) {
  const ImVec2 at = ImGui::GetCursorScreenPos();
  const float width = ImGui::GetContentRegionAvail().x;
  const float height = ImGui::GetTextLineHeight();
  const bool open = ImGui::BeginMenu(label.c_str(), enabled);
  // An open submenu has begun its own window, which replaced the toolkit's
  // last item with its title bar: the entry's row is where the cursor stood.
  if (open)
    describe_item_rect(label, at.x, at.y, at.x + width, at.y + height, enabled);
  else
    describe_item(label, enabled);
  return open;
}

bool labelled_selectable(const std::string& label, bool selected) {
  const bool chosen = ImGui::Selectable(label.c_str(), selected);
  describe_item(label, true, selected);
  return chosen;
}

}  // namespace dorvek
