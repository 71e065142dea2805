/*
 * Reserves one ImGui item for the whole row, then paints the hover fill, label and shortcut over
 * it through the window's draw list, so the row is still the last item after the call.
 */
#include "src/gpu/context_menu_row.hpp"

#include <algorithm>

#include <imgui.h>

namespace dorvek {

bool context_menu_row(std::string_view label, std::string_view shortcut, bool enabled,
                      const ContextMenuFonts& fonts) {
  const ImVec2 size(std::max(ImGui::GetContentRegionAvail().x, 232.0f), 22.0f);
  // Read before the item is submitted, since submitting it moves the cursor on to the next row.
  const ImVec2 min = ImGui::GetCursorScreenPos();
  const ImVec2 max(min.x + size.x, min.y + size.y);
  // The label scopes the button's fixed "row" ID, so two rows in the same ID scope need different
  // labels.
  ImGui::PushID(label.data(), label.data() + label.size());
  bool clicked = false;
  if (enabled) {
    // Only the primary button clicks a row; a secondary click falls through.
    clicked = ImGui::InvisibleButton("row", size, ImGuiButtonFlags_MouseButtonLeft);
  } else {
    ImGui::Dummy(size);
  }
  // A Dummy can report hover as well, so the enabled test is what keeps a disabled row unfilled.
  const bool hovered = enabled && ImGui::IsItemHovered();
  ImGui::PopID();
  ImDrawList& draw = *ImGui::GetWindowDrawList();
  if (hovered) draw.AddRectFilled(min, max, IM_COL32(218, 234, 250, 255), 3.0f);
  ImFont* label_font = fonts.label ? fonts.label : ImGui::GetFont();
  ImFont* shortcut_font = fonts.shortcut ? fonts.shortcut : ImGui::GetFont();
  const ImU32 ink = enabled ? IM_COL32(36, 51, 63, 255) : IM_COL32(89, 105, 117, 255);
  const char* l0 = label.data();
  const char* l1 = label.data() + label.size();
  const ImVec2 ls = label_font->CalcTextSizeA(12.0f, 1e9f, 0.0f, l0, l1);
  draw.AddText(label_font, 12.0f, {min.x + 8.0f, min.y + (size.y - ls.y) / 2}, ink, l0, l1);
  if (!shortcut.empty()) {
    const char* s0 = shortcut.data();
    const char* s1 = shortcut.data() + shortcut.size();
    const ImVec2 ss = shortcut_font->CalcTextSizeA(10.5f, 1e9f, 0.0f, s0, s1);
    draw.AddText(shortcut_font, 10.5f, {max.x - 8.0f - ss.x, min.y + (size.y - ss.y) / 2},
                 IM_COL32(89, 105, 117, 255), s0, s1);
  }
  return enabled && clicked;
}

}  // namespace dorvek
