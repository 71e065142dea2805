/*
 * Runs the toolkit's text input on the caller's own string, which a resize callback keeps at the
 * typed length.
 */
#include "src/app/properties/text_field.hpp"

#include <algorithm>

#include <imgui.h>

#include "src/ui/drawable_text.hpp"

namespace dorvek {
namespace {

int grow(ImGuiInputTextCallbackData* data) {
  if (data->EventFlag == ImGuiInputTextFlags_CallbackResize) {
    auto* text = static_cast<std::string*>(data->UserData);
    text->resize(static_cast<std::size_t>(data->BufTextLen));
    // Resizing can move the characters, so the toolkit needs the new address.
    data->Buf = text->data();
  }
  return 0;
}

}  // namespace

TextFieldState text_field(const char* id, std::string& text, std::string_view hint, float width) {
  // In a full row the space left can be zero or negative, which the toolkit would read as a
  // default width or a right margin.
  ImGui::SetNextItemWidth(std::max(width > 0 ? width : ImGui::GetContentRegionAvail().x, 1.0f));
  // The toolkit writes the terminating zero into the string's own storage.
  text.reserve(text.size() + 1);
  TextFieldState state;
  const std::string hint_text = drawable_text(hint);
  // Capacity excludes the terminator: 15 is passed as 16.
  state.edited = ImGui::InputTextWithHint(id, hint_text.c_str(), text.data(), text.capacity() + 1,
                                          ImGuiInputTextFlags_CallbackResize, grow, &text);
  // Both queries refer to the last item, so no other widget may come between.
  state.active = ImGui::IsItemActive();
  state.deactivated = ImGui::IsItemDeactivated();
  return state;
}

// False ignores key repeat: a held Escape counts once.
bool escape_pressed() { return ImGui::IsKeyPressed(ImGui::GetKeyIndex(ImGuiKey_Escape), false); }

}  // namespace dorvek
