/*
 * Builds each bar as a list of items, measures the list, then draws it so that its right end meets
 * the right edge. The schedule path runs from state to items, to total width, to drawing in
 * reverse order, and at last to at most one recorded press. The legend line has a single count
 * label and uses the same measuring, aligning and drawing helpers. Measured widths must match what
 * is drawn, or the row misses the edge.
 */
#include "src/app/commands/header_bars.hpp"

#include <algorithm>
#include <string_view>

#include <imgui.h>

#include "src/i18n/tr.hpp"
#include "src/ui/shell_colours.hpp"

namespace dorvek::commands {
namespace {

using shell_colour::rgb;

constexpr ImU32 kCountText = rgb(89, 105, 117);
constexpr float kCountTextSize = 11.5f;

ImVec2 text_size(float size, std::string_view text) {
  // FLT_MAX and 0 mean no width limit and no wrapping. The end pointer is passed because a
  // string_view need not end in a null character.
  return ImGui::GetFont()->CalcTextSizeA(size, FLT_MAX, 0, text.data(), text.data() + text.size());
}

// Mirrors the drawing: a count label is bare small text, while a button adds the frame padding on
// both sides. A change to how either is drawn needs the same change here.
float item_width(const ScheduleBarItem& item) {
  if (!item.action) return text_size(kCountTextSize, item.text).x;
  return ImGui::CalcTextSize(item.text.c_str()).x + 2 * ImGui::GetStyle().FramePadding.x;
}

// A count label as one item, vertically centred on the button row.
void count_label(std::string_view text) {
  const ImVec2 s = text_size(kCountTextSize, text);
  const float row = ImGui::GetFrameHeight();
  ImVec2 at = ImGui::GetCursorScreenPos();
  // Takes the full button height in the layout and moves the cursor, which is why the position was
  // read first. In a row 19 high, text 11 high then starts 4 lower.
  ImGui::Dummy(ImVec2(s.x, row));
  at.y += (row - s.y) / 2;
  ImGui::GetWindowDrawList()->AddText(ImGui::GetFont(), kCountTextSize, at, kCountText, text.data(),
                                      text.data() + text.size());
}

// Moves the cursor so that items of `width` in all end at the right edge of
// the current line (or stay where they are when the line is too narrow: the
// window's clipping then applies).
void align_right(float width) {
  const float room = ImGui::GetContentRegionAvail().x;
  // With 780 free and items 300 wide, the cursor moves right by 480.
  if (room > width) ImGui::SetCursorPosX(ImGui::GetCursorPosX() + room - width);
}

// A std::set iterates in ascending order without duplicates, which gives requests the order the
// header promises.
std::vector<std::int64_t> ascending(const std::set<std::int64_t>& ids) {
  return {ids.begin(), ids.end()};
}

}  // namespace

std::vector<ScheduleBarItem> schedule_bar_items(const ScheduleBarState& state) {
  std::vector<ScheduleBarItem> items;
  items.push_back({std::string(tr("Экспорт XLSX…")),
                   std::string(tr("Экспорт таблицы в формат Excel (.xlsx)")),
                   ScheduleBarAction::ExportXlsx});
  items.push_back({std::string(tr("Экспорт CSV…")), {}, ScheduleBarAction::ExportCsv});
  if (!state.selected_row_elements.empty()) {
    items.push_back({std::string(tr("На плане")),
                     std::string(tr("Показать выбранные элементы на плане")),
                     ScheduleBarAction::ShowOnPlan});
    items.push_back({std::string(tr("Показать в 3D")),
                     std::string(tr("Приблизить выбранные элементы в 3D-виде")),
                     ScheduleBarAction::ZoomIn3d});
  }
  // The empty action marks this item as the count label for both measuring and drawing.
  items.push_back({tr_format("Строк: {0} · Эл.: {1}", state.rows, state.elements), {}, {}});
  return items;
}

// A show request copies the selection as it is at the click, so later selection changes leave it
// alone. Nothing here clears a request or a flag.
void press_schedule_bar_action(ScheduleBarState& state, ScheduleBarAction action) {
  switch (action) {
    case ScheduleBarAction::ExportXlsx: state.export_xlsx = true; break;
    case ScheduleBarAction::ExportCsv: state.export_csv = true; break;
    case ScheduleBarAction::ShowOnPlan:
      state.show_on_plan = ascending(state.selected_row_elements);
      break;
    case ScheduleBarAction::ZoomIn3d:
      state.zoom_in_3d = ascending(state.selected_row_elements);
      break;
  }
}

void show_schedule_bar_actions(ScheduleBarState& state) {
  const std::vector<ScheduleBarItem> items = schedule_bar_items(state);
  const float spacing = ImGui::GetStyle().ItemSpacing.x;
  float width = 0;
  for (const ScheduleBarItem& item : items) width += item_width(item);
  // One gap fewer than items. The list has at least three entries, so the unsigned subtraction
  // cannot wrap.
  width += spacing * static_cast<float>(items.size() - 1);
  align_right(width);
  // The first item stands at the right edge: draw them from the last.
  std::optional<ScheduleBarAction> pressed;
  for (auto item = items.rbegin(); item != items.rend(); ++item) {
    if (item != items.rbegin()) ImGui::SameLine();
    if (!item->action) {
      count_label(item->text);
      continue;
    }
    // The action joins the button's id, so two buttons whose translated texts happen to be equal
    // stay distinct.
    ImGui::PushID(static_cast<int>(*item->action));
    if (ImGui::Button(item->text.c_str())) pressed = item->action;
    ImGui::PopID();
    // Asks about the button just drawn, so no other item may come between the two.
    if (!item->hover.empty() && ImGui::IsItemHovered())
      ImGui::SetTooltip("%s", item->hover.c_str());
  }
  if (pressed) press_schedule_bar_action(state, *pressed);
}

std::string legend_counts_text(std::size_t types, std::size_t materials, std::size_t rooms) {
  return tr_format("Категорий/типов: {0} · Материалов: {1} · Помещений: {2}", types, materials,
                   rooms);
}

void show_legend_counts_line(std::size_t types, std::size_t materials, std::size_t rooms) {
  const std::string text = legend_counts_text(types, materials, rooms);
  align_right(text_size(kCountTextSize, text).x);
  count_label(text);
}

}  // namespace dorvek::commands
