/*
 * Draws one row of controls for a sheet: number, title, format, level, scale, schedule and the
 * export and new-sheet buttons. The fields write their changes directly into the input, and the
 * buttons raise flags in the result. Before each control after the first, the row measures the
 * space left and wraps to a new line if the control would not fit. Small text helpers supply what
 * the closed drop-downs show.
 */
#include "src/app/dialogs/sheet_settings_row.hpp"

#include <array>
#include <string>
#include <vector>

#include <imgui.h>

#include "src/app/dialogs/dialog_widgets.hpp"
#include "src/app/properties/text_field.hpp"
#include "src/i18n/tr.hpp"
#include "src/ui/item_labels.hpp"

namespace dorvek {
namespace {

// The position in this array is the numeric value of SheetFormat, cast in both directions below,
// so the entries must stay in the order of that enum.
constexpr std::array<std::string_view, 4> kFormats{"А4 (297×210)", "А3 (420×297)", "А2 (594×420)",
                                                   "А1 (841×594)"};

// GetWindowContentRegionMax is relative to the window, so the window position is added to compare
// it with the cursor's screen position.
float row_right() { return ImGui::GetWindowPos().x + ImGui::GetWindowContentRegionMax().x; }

// The next item on this line, or on the next when the row has no room left
// for its `width`: the row wraps in a narrow view.
void next_item(float width) {
  // SameLine comes first because the cursor must stand where the item would go before the room can
  // be measured; NewLine then undoes it when the item does not fit.
  ImGui::SameLine();
  if (ImGui::GetCursorScreenPos().x + width > row_right()) ImGui::NewLine();
}

// A label and its field of `width` on this line, or both on the next.
void next_field(std::string_view label, float width) {
  // Label, gap and field are measured as one width, so a label is not left at the end of a line
  // with its field on the next.
  next_item(ImGui::CalcTextSize(label.data(), label.data() + label.size()).x +
            ImGui::GetStyle().ItemSpacing.x + width);
  ImGui::TextUnformatted(label.data(), label.data() + label.size());
  ImGui::SameLine();
}

}  // namespace

std::string sheet_format_label(SheetFormat format) {
  const auto index = static_cast<std::size_t>(format);
  // A value outside the table falls back to the first format instead of reading past the end.
  return std::string(tr(kFormats[index < kFormats.size() ? index : 0]));
}

std::string sheet_scale_text(std::uint32_t scale) { return "1 : " + std::to_string(scale); }

// Returns the label of the first level with this index. An index that no level has, or an empty
// list, gives the prompt to choose one.
std::string sheet_level_text(std::span<const LevelRow> levels, std::uint64_t index) {
  for (const LevelRow& level : levels)
    if (level.index == index) return level.label;
  return std::string(tr("Выберите уровень"));
}

void sheet_settings_row_ui(SheetSettingsInput& input, SheetSettingsResult& result) {
  // The sheet's index is part of each field's id, so ImGui's state for a field, such as its focus,
  // is not carried over when another sheet is shown.
  const std::string id = std::to_string(input.sheet_index);
  ImGui::TextUnformatted(std::string(tr("Лист:")).c_str());
  ImGui::SameLine();
  text_field(("##sheet_number" + id).c_str(), input.number, {}, 58);
  describe_item(tr("Номер листа"));
  next_field(tr("Название:"), 150);
  text_field(("##sheet_title" + id).c_str(), input.title, {}, 150);

  next_field(tr("Формат:"), 130);
  ImGui::SetNextItemWidth(130);
  // The closed drop-down and the open list's rows are named by what they
  // read, for the window checks.
  const std::string shown_format = sheet_format_label(input.format);
  if (ImGui::BeginCombo(("##sheet_fmt" + id).c_str(), shown_format.c_str())) {
    for (std::size_t i = 0; i < kFormats.size(); ++i) {
      const auto format = static_cast<SheetFormat>(i);
      const std::string label(tr(kFormats[i]));
      // Clicking the format already in use assigns nothing, and the other lists below follow the
      // same rule.
      if (ImGui::Selectable(label.c_str(), format == input.format) && format != input.format)
        input.format = format;
      describe_item(label, true, format == input.format);
    }
    ImGui::EndCombo();
  } else {
    describe_item(shown_format);
  }

  next_field(tr("Этаж:"), 160);
  ImGui::SetNextItemWidth(160);
  if (ImGui::BeginCombo(("##sheet_lvl" + id).c_str(),
                        sheet_level_text(input.levels, input.level_index).c_str())) {
    for (const LevelRow& level : input.levels) {
      // Two levels may carry the same label, so the level's index keeps their rows apart.
      ImGui::PushID(static_cast<int>(level.index));
      if (ImGui::Selectable(level.label.c_str(), level.index == input.level_index) &&
          level.index != input.level_index)
        input.level_index = level.index;
      ImGui::PopID();
    }
    ImGui::EndCombo();
  } else {
    describe_item(sheet_level_text(input.levels, input.level_index));
  }

  next_field(tr("Масштаб:"), 100);
  ImGui::SetNextItemWidth(100);
  if (ImGui::BeginCombo(("##sheet_scale" + id).c_str(), sheet_scale_text(input.scale).c_str())) {
    // A scale outside kSheetScales still shows in the closed box, but no row in the open list is
    // marked.
    for (const std::uint32_t scale : kSheetScales)
      if (ImGui::Selectable(sheet_scale_text(scale).c_str(), scale == input.scale) &&
          scale != input.scale)
        input.scale = scale;
    ImGui::EndCombo();
  } else {
    describe_item(sheet_scale_text(input.scale));
  }

  next_field(tr("Ведомость на листе:"), 160);
  ImGui::SetNextItemWidth(160);
  // Kept in a named variable because the drop-down is handed a pointer into it.
  const std::string none(tr("Нет"));
  if (ImGui::BeginCombo(("##sheet_sched" + id).c_str(),
                        input.schedule ? input.schedule->c_str() : none.c_str())) {
    if (ImGui::Selectable(none.c_str(), !input.schedule) && input.schedule) input.schedule.reset();
    // The names are asked for only while the list is open, which spares the call in other frames.
    // With no callback set, the list holds just the "no schedule" row.
    const std::vector<std::string> names =
        input.schedule_names ? input.schedule_names() : std::vector<std::string>{};
    for (const std::string& name : names)
      if (ImGui::Selectable(name.c_str(), input.schedule == name) && input.schedule != name)
        input.schedule = name;
    ImGui::EndCombo();
  } else {
    describe_item(input.schedule ? *input.schedule : none);
  }

  // The 110 serves only to decide on wrapping; it is not passed to the button, so a much longer
  // caption would need a larger number here.
  next_item(110);
  if (dialog_button(tr("Экспорт SVG…"))) result.export_svg = true;
  next_item(110);
  if (dialog_button(tr("Экспорт PDF…"))) result.export_pdf = true;
  next_item(110);
  if (dialog_button(tr("+ Новый лист"))) result.new_sheet = true;
}

}  // namespace dorvek
