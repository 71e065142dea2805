#include "src/app/wall_grid_constraints/wall_grid_lock_rows.hpp"

#include <string>

#include <imgui.h>

#include "src/i18n/tr.hpp"
#include "src/ui/drawable_text.hpp"

namespace dorvek {
namespace {

// A label, then its drag field on the rest of the line. The field carries
// the label as its hidden name, so a screen reader and the toolkit's own
// lookup both find it by the label.
bool labelled_millimetres(std::string_view label, double& value) {
  const std::string shown = drawable_text(label);
  ImGui::AlignTextToFramePadding();
  ImGui::TextUnformatted(shown.c_str());
  ImGui::SameLine();
  ImGui::SetNextItemWidth(-1);
  const std::string id = "##" + shown;
  return ImGui::DragScalar(id.c_str(), ImGuiDataType_Double, &value, 1.0f, nullptr, nullptr,
                           "%.3f");
}

}  // namespace

bool wall_grid_list_items(const std::vector<GridLockOption>& choices, std::size_t& selected) {
  bool changed = false;
  for (std::size_t i = 0; i < choices.size(); ++i) {
    ImGui::PushID(static_cast<int>(i));
    const std::string name = drawable_text(choices[i].grid);
    if (ImGui::Selectable(name.c_str(), i == selected) && i != selected) {
      selected = i;
      changed = true;
    }
    ImGui::PopID();
  }
  return changed;
}

bool wall_grid_face_row(std::int8_t& face) {
  ImGui::AlignTextToFramePadding();
  ImGui::TextUnformatted(tr_text("Грань стены"));
  bool changed = false;
  // U+2212 MINUS SIGN: the face names are signs, not words to translate.
  constexpr std::pair<const char*, std::int8_t> kFaces[] = {{"\u2212##face", -1}, {"+##face", 1}};
  for (const auto& [text, value] : kFaces) {
    ImGui::SameLine();
    const ImVec2 size{ImGui::GetFrameHeight() * 1.4f, ImGui::GetFrameHeight()};
    if (ImGui::Selectable(text, face == value, 0, size) && face != value) {
      face = value;
      changed = true;
    }
  }
  return changed;
}

bool wall_grid_offset_row(double& offset_mm) {
  return labelled_millimetres(tr("Отступ грани, мм"), offset_mm);
}

void wall_grid_move_row(std::string_view grid, double& move_mm, bool& move_requested) {
  labelled_millimetres(tr_format("Переместить ось {0}, мм", grid), move_mm);
  ImGui::BeginDisabled(move_mm == 0);
  if (ImGui::Button(tr_text("Переместить")) && move_mm != 0) move_requested = true;
  ImGui::EndDisabled();
}

}  // namespace dorvek
