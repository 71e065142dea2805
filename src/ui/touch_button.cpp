/*
 * Wraps the toolkit's button in a minimum size, an id taken from its position and a selected look,
 * and describes the item under its label.
 */
#include "src/ui/touch_button.hpp"

#include <algorithm>
#include <string>

#include <imgui.h>
#include <imgui_internal.h>

#include "src/ui/item_labels.hpp"

namespace dorvek {

namespace {
constexpr float kFingerSide = 44.0f;
}

bool touch_button(std::string_view label, bool selected) {
  const std::string text(label);
  const ImVec2 text_size = ImGui::CalcTextSize(text.c_str(), nullptr, true);
  const ImGuiStyle& style = ImGui::GetStyle();
  const ImVec2 size{std::max(kFingerSide, text_size.x + style.FramePadding.x * 2),
                    std::max(kFingerSide, text_size.y + style.FramePadding.y * 2)};
  // An empty label still needs an id of its own: the cursor position names it.
  ImGui::PushID(
      static_cast<int>(ImGui::GetCursorScreenPos().x * 7919 + ImGui::GetCursorScreenPos().y));
  if (selected) ImGui::PushStyleColor(ImGuiCol_Button, style.Colors[ImGuiCol_ButtonActive]);
  // The toolkit does not show what follows ##, so an unlabelled button stays blank.
  const bool pressed = ImGui::Button(text.empty() ? "##touch" : text.c_str(), size);
  // Reads the flags of the last item, so nothing may be submitted between the button and this
  // call.
  describe_item(text, !(ImGui::GetItemFlags() & ImGuiItemFlags_Disabled), selected);
  if (selected) ImGui::PopStyleColor();
  ImGui::PopID();
  return pressed;
}

}  // namespace dorvek
