/*
 * Lists the native sheets and draws the two section box sliders for the touch panels. The sheet
 * list is built as plain entries first and drawn second, so its texts and selection mark can be
 * checked without a frame. Both angle rows go through one helper that shows degrees and stores
 * radians. Results leave through the reference arguments, which stay as the caller passed them
 * until a tap or a move.
 */
#include "src/app/commands/touch_sections.hpp"

#include <imgui.h>

#include "src/app/commands/sheet_dialog_setup.hpp"
#include "src/i18n/tr.hpp"
#include "src/ui/touch_button.hpp"

namespace dorvek::commands {
namespace {

constexpr float kDegreesPerRadian = 57.29578f;
constexpr float kRadiansPerDegree = 0.017453292f;

// A 64 x 32 label box and a slider over the angle in degrees.
bool angle_row(const char* id, std::string_view label, float& radians) {
  ImGui::PushID(id);
  const ImVec2 at = ImGui::GetCursorScreenPos();
  ImGui::Dummy(ImVec2(64, 32));
  const ImVec2 text = ImGui::CalcTextSize(label.data(), label.data() + label.size());
  ImGui::GetWindowDrawList()->AddText(ImVec2(at.x, at.y + (32 - text.y) / 2),
                                      ImGui::GetColorU32(ImGuiCol_Text), label.data(),
                                      label.data() + label.size());
  ImGui::SameLine();
  float degrees = radians * kDegreesPerRadian;
  const bool moved = ImGui::SliderFloat("##angle", &degrees, -180.0f, 180.0f);
  // Written back only on a move: converting to degrees and back on every frame could let rounding
  // alter an angle nobody touched.
  if (moved) radians = degrees * kRadiansPerDegree;
  ImGui::PopID();
  return moved;
}

}  // namespace

std::vector<TouchSheetEntry> touch_sheet_entries(const Model& model,
                                                 std::optional<ElementId> active_sheet) {
  std::vector<TouchSheetEntry> entries;
  entries.reserve(model.native_sheets.size());
  for (const auto& [id, sheet] : model.native_sheets) {
    // Asks the model as well as the sheet, so that a rename in the journal replaces the stored
    // texts.
    const SheetTitle title = current_sheet_title(model, sheet);
    entries.push_back({id, title.number + " \u2014 " + title.name, active_sheet == id});
  }
  return entries;
}

void show_touch_sheet_list(const Model& model, std::optional<ElementId> active_sheet,
                           std::optional<ElementId>& open_request) {
  for (const TouchSheetEntry& entry : touch_sheet_entries(model, active_sheet)) {
    ImGui::PushID(static_cast<int>(entry.sheet));
    if (touch_button(entry.text, entry.selected)) open_request = entry.sheet;
    ImGui::PopID();
  }
}

void show_section_box_angle_rows(float& rotation, float& tilt, bool& changed) {
  // Only ever set here, so a change noted earlier survives rows that stay still.
  if (angle_row("rotation", tr("Поворот"), rotation)) changed = true;
  if (angle_row("tilt", tr("Наклон"), tilt)) changed = true;
}

}  // namespace dorvek::commands
