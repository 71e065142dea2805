/*
 * Draws the language pill and its popup list with Dear ImGui, and applies the choice made there.
 * The picker paints its pill over an invisible button, then runs the menu inside a popup that
 * opens under it. A chosen row sets the current language and saves it at once, and the result
 * passes back through both calls as true for that one frame.
 */
#include "src/ui/language_picker.hpp"

#include <algorithm>
#include <array>
#include <string>

#include <imgui.h>

#include "src/i18n/tr.hpp"
#include "src/ui/item_labels.hpp"
#include "src/ui/shell_colours.hpp"

namespace dorvek {
namespace {

// Indexed by the numeric value of Language, so the order here must follow that enum.
constexpr std::array<std::string_view, kLanguageCount> kPillCodes = {
    "EN", "RU", "DE", "FR", "ES", "PT", "IT", "PL", "TR", "ZH", "JA", "KO"};

const ImVec2 kPillSize{46, 22};
// Half the pill's height of 22, which makes its ends full half circles.
constexpr float kPillRadius = 11;
constexpr float kPillTextSize = 11;
// The menu never grows past the window, and never shrinks below two rows.
constexpr float kMenuMargin = 16;
constexpr float kMenuMinHeight = 44;

void show_tooltip(std::string_view text) {
  // The explicit length is needed because a string_view need not end in a null, and "%.*s" keeps a
  // percent sign in the text literal.
  ImGui::SetTooltip("%.*s", static_cast<int>(text.size()), text.data());
}

}  // namespace

std::string_view language_pill_code(Language language) {
  return kPillCodes[static_cast<std::size_t>(language)];
}

bool language_menu() {
  // A window 920 high allows 904; one 30 high would give 14, so the minimum of 44 applies. Rows
  // beyond the limit scroll inside the child.
  const float limit = std::max(ImGui::GetIO().DisplaySize.y - kMenuMargin, kMenuMinHeight);
  const float rows_height =
      ImGui::GetTextLineHeightWithSpacing() * static_cast<float>(kLanguageCount);
  // Read once before the loop, so a choice made in this frame does not move the mark halfway down
  // the list.
  const Language current = current_language();
  bool changed = false;
  ImGui::BeginChild("language_list", ImVec2(150, std::min(rows_height, limit)), false);
  for (std::size_t i = 0; i < kLanguageCount; ++i) {
    const auto language = static_cast<Language>(i);
    const std::string name(language_native_name(language));
    const bool chosen = ImGui::Selectable(name.c_str(), language == current);
    describe_item(name, true, language == current);
    if (chosen) {
      set_current_language(language);
      save_language(language);
      changed = true;
    }
  }
  ImGui::EndChild();
  if (changed) ImGui::CloseCurrentPopup();
  return changed;
}

bool language_picker(const char* id) {
  const Language language = current_language();
  // Keeps "pill" and "menu" distinct between pickers; the popup calls below must stay inside this
  // scope to agree on one popup.
  ImGui::PushID(id);
  const ImVec2 min = ImGui::GetCursorScreenPos();
  const ImVec2 max{min.x + kPillSize.x, min.y + kPillSize.y};
  const bool clicked = ImGui::InvisibleButton("pill", kPillSize);
  describe_item(tr("Выбор языка"));
  const bool hovered = ImGui::IsItemHovered();
  const bool open = ImGui::IsPopupOpen("menu");

  ImDrawList* draw = ImGui::GetWindowDrawList();
  const ImU32 fill = hovered || open ? shell_colour::kPillActive : shell_colour::kPillIdle;
  draw->AddRectFilled(min, max, fill, kPillRadius);
  draw->AddRect(min, max, shell_colour::kPillOutline, kPillRadius, 0, 1.0f);

  const float cx = (min.x + max.x) / 2, cy = (min.y + max.y) / 2;
  const std::string_view code = language_pill_code(language);
  ImFont* font = ImGui::GetFont();
  const ImVec2 text_size =
      font->CalcTextSizeA(kPillTextSize, FLT_MAX, 0, code.data(), code.data() + code.size());
  // With the pill's left edge at 100, cx is 123: the code centres on 118 and the chevron spans 130
  // to 136.
  draw->AddText(font, kPillTextSize, ImVec2(cx - 5 - text_size.x / 2, cy - text_size.y / 2),
                shell_colour::kText, code.data(), code.data() + code.size());
  const ImVec2 chevron[3] = {{cx + 7, cy - 1.5f}, {cx + 10, cy + 1.5f}, {cx + 13, cy - 1.5f}};
  draw->AddPolyline(chevron, 3, shell_colour::kText, 0, 1.2f);

  if (hovered) show_tooltip(tr("Выбор языка"));
  if (clicked) ImGui::OpenPopup("menu");
  bool changed = false;
  ImGui::SetNextWindowPos(ImVec2(min.x, max.y + 2));
  if (ImGui::BeginPopup("menu", ImGuiWindowFlags_AlwaysAutoResize)) {
    changed = language_menu();
    ImGui::EndPopup();
  }
  ImGui::PopID();
  return changed;
}

}  // namespace dorvek
