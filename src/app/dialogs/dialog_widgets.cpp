/*
 * Draws a button and a caption with ImGui from string views, which need not end in a null
 * character.
 */
#include "src/app/dialogs/dialog_widgets.hpp"

#include <string>

#include <imgui.h>

#include "src/ui/item_labels.hpp"

namespace dorvek {
namespace {

const ImVec4 kCaption{89 / 255.0f, 105 / 255.0f, 117 / 255.0f, 1.0f};

}  // namespace

bool dialog_button(std::string_view text, bool enabled) {
  // Button() takes a C string, so the text is copied to get its terminator.
  const std::string shown(text);
  ImGui::BeginDisabled(!enabled);
  const bool clicked = ImGui::Button(shown.c_str());
  ImGui::EndDisabled();
  describe_item(shown, enabled);
  return clicked && enabled;
}

void dialog_caption(std::string_view text) {
  ImGui::PushStyleColor(ImGuiCol_Text, kCaption);
  // Passing the end pointer avoids that copy.
  ImGui::TextUnformatted(text.data(), text.data() + text.size());
  ImGui::PopStyleColor();
}

}  // namespace dorvek
