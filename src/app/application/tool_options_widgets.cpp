/*
 * Lays out and draws the single widgets of a row in ImGui's immediate mode. Each widget first
 * estimates its width and passes it to WrapRow::next, which decides whether it stays on the line,
 * and then submits its item. That order matters, because next measures from the item submitted
 * last. Edits go straight into the caller's variable, and the row itself remembers only its right
 * end and whether anything has been placed yet.
 */
#include "src/app/application/tool_options_widgets.hpp"

#include <algorithm>
#include <cstdio>

#include <imgui.h>

#include "src/app/commands/length_fields.hpp"
#include "src/app/commands/ribbon_view.hpp"
#include "src/app/properties/text_field.hpp"
#include "src/i18n/tr.hpp"

namespace dorvek::tool_options_widgets {

namespace {

constexpr ImU32 kPromptColour = IM_COL32(30, 60, 25, 255);
constexpr ImU32 kHintColour = IM_COL32(89, 105, 117, 255);

// Mirrors how ImGui lays out a check box or radio button: a square of the frame height, the inner
// spacing, then the text. With 20, 4 and a text of 60 it gives 84.
float box_width(const std::string& text) {
  return ImGui::GetFrameHeight() + ImGui::GetStyle().ItemInnerSpacing.x + text_width(text);
}
float button_width(const std::string& text) {
  return text_width(text) + 2 * ImGui::GetStyle().FramePadding.x;
}

}  // namespace

// The end is in screen coordinates, like the item rectangles it is compared with, so the row must
// be created inside its window with the cursor at the row's start.
WrapRow::WrapRow(float max_width) : end_x_(ImGui::GetCursorScreenPos().x + max_width) {}

void WrapRow::next(float width) {
  if (first_) {
    first_ = false;
    return;
  }
  const float spacing = ImGui::GetStyle().ItemSpacing.x;
  // ImGui starts a new line by itself, so wrapping means not calling SameLine. With the end at
  // 500, the last item ending at 380 and a spacing of 8, a width of 86 reaches 474 and stays,
  // while 120 reaches 508 and wraps.
  if (ImGui::GetItemRectMax().x + spacing + width <= end_x_) ImGui::SameLine();
}

float text_width(const std::string& text) { return ImGui::CalcTextSize(text.c_str()).x; }

void label(WrapRow& row, std::string_view source) {
  const std::string text(tr(source));
  row.next(text_width(text));
  ImGui::AlignTextToFramePadding();
  ImGui::TextUnformatted(text.c_str());
  commands::report_ribbon_item_place(text);
}

void hint(WrapRow& row, std::string_view source) {
  ImGui::PushStyleColor(ImGuiCol_Text, kHintColour);
  label(row, source);
  ImGui::PopStyleColor();
}

void check_box(WrapRow& row, std::string_view source, bool& value, std::string_view hover) {
  const std::string text(tr(source));
  row.next(box_width(text));
  // The translated text is also the ImGui ID, so two boxes or buttons with the same text must not
  // be drawn in one frame under the same ID scope.
  ImGui::Checkbox(text.c_str(), &value);
  commands::report_ribbon_item_place(text);
  if (!hover.empty() && ImGui::IsItemHovered())
    ImGui::SetTooltip("%s", std::string(tr(hover)).c_str());
}

void radio(WrapRow& row, std::string_view source, std::uint8_t& value, std::uint8_t choice) {
  const std::string text(tr(source));
  row.next(box_width(text));
  if (ImGui::RadioButton(text.c_str(), value == choice)) value = choice;
  commands::report_ribbon_item_place(text);
}

bool button(WrapRow& row, const std::string& text) {
  row.next(button_width(text));
  const bool clicked = ImGui::Button(text.c_str());
  commands::report_ribbon_item_place(text);
  return clicked;
}

void length_field(WrapRow& row, std::string_view source, LengthUnit unit, double& mm, double min,
                  double max) {
  const std::string text =
      std::string(tr(source)) + " (" + std::string(length_unit_mark(unit)) + ")";
  row.next(text_width(text) + ImGui::GetStyle().ItemSpacing.x + kFieldWidth);
  // The group makes the label and its field count as one item, so the next widget is placed after
  // the whole pair.
  ImGui::BeginGroup();
  commands::length_drag_row(tr(source), unit, mm, min, max, kFieldWidth);
  ImGui::EndGroup();
  commands::report_ribbon_item_place(tr(source));
}

void mm_field(WrapRow& row, std::string_view source, double& mm, double min, double max) {
  const std::string text(tr(source));
  row.next(text_width(text) + ImGui::GetStyle().ItemSpacing.x + kFieldWidth);
  ImGui::BeginGroup();
  commands::mm_drag_row(text, mm, min, max, kFieldWidth);
  ImGui::EndGroup();
  commands::report_ribbon_item_place(text);
}

void drag_value(WrapRow& row, const char* id, double& value, double min, double max, float speed,
                std::string_view suffix, int decimals) {
  row.next(kFieldWidth);
  ImGui::SetNextItemWidth(kFieldWidth);
  // The suffix may hold "%": the toolkit reads the format as printf does.
  std::string format = "%." + std::to_string(decimals) + "f";
  for (const char c : suffix) {
    format += c;
    if (c == '%') format += '%';
  }
  // Works on a clamped copy: a stored value outside the range is shown at the nearest bound but
  // changes only when the user drags. NoInput rules out typing a number.
  double shown = std::clamp(value, min, max);
  if (ImGui::DragScalar(id, ImGuiDataType_Double, &shown, speed, &min, &max, format.c_str(),
                        ImGuiSliderFlags_AlwaysClamp | ImGuiSliderFlags_NoInput))
    value = shown;
}

void drag_count(WrapRow& row, const char* id, std::uint64_t& value, std::uint64_t min,
                std::uint64_t max, float speed) {
  row.next(60);
  ImGui::SetNextItemWidth(60);
  // As in drag_value, the stored count is untouched until a drag. std::clamp requires min not to
  // exceed max.
  std::uint64_t shown = std::clamp(value, min, max);
  if (ImGui::DragScalar(id, ImGuiDataType_U64, &shown, speed, &min, &max, "%llu",
                        ImGuiSliderFlags_AlwaysClamp | ImGuiSliderFlags_NoInput))
    value = shown;
}

void text_input(WrapRow& row, const char* id, std::string& text, float width) {
  row.next(width);
  text_field(id, text, {}, width);
}

void prompt_text(WrapRow& row, const std::string& text) {
  // The prompt is one item and is not broken: one wider than the row starts a new line and runs
  // past its end.
  row.next(text_width(text));
  ImGui::AlignTextToFramePadding();
  ImGui::PushStyleColor(ImGuiCol_Text, kPromptColour);
  ImGui::TextUnformatted(text.c_str());
  ImGui::PopStyleColor();
  commands::report_ribbon_item_place(text);
}

}  // namespace dorvek::tool_options_widgets
