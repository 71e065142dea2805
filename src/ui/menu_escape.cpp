#include "src/ui/menu_escape.hpp"

#include <imgui.h>
#include <imgui_internal.h>

namespace dorvek {

bool close_menu_on_escape() {
  ImGuiContext& g = *ImGui::GetCurrentContext();
  const int escape = ImGui::GetKeyIndex(ImGuiKey_Escape);
  if (g.OpenPopupStack.empty() || !ImGui::IsKeyPressed(escape, false)) return false;
  const ImGuiPopupData& top = g.OpenPopupStack.back();
  if (top.Window && (top.Window->Flags & ImGuiWindowFlags_Modal)) return false;
  ImGui::ClosePopupToLevel(g.OpenPopupStack.Size - 1, /*restore_focus_to_window_under_popup=*/true);
  // A key reads as pressed in the frame its hold began; a hold already one
  // frame old does not, and stays under the repeat delay.
  if (escape >= 0) g.IO.KeysDownDuration[escape] = g.IO.DeltaTime;
  return true;
}

}  // namespace dorvek
