/*
 * Draws one of three bodies each frame: progress while a job runs, the prepared PDF once there is
 * a result, otherwise the list to tick and order. Progress is tested first, so it hides a result
 * that is also present. Ticks, order and the step back change the window directly, while
 * preparing, saving and cancelling are only returned as flags for the caller to carry out.
 */
#include "src/app/native_sheet/publish/sheet_pdf_set_ui.hpp"

#include <algorithm>
#include <cmath>
#include <string>

#include <imgui.h>

#include "src/i18n/tr.hpp"
#include "src/ui/item_labels.hpp"
#include "src/ui/shell_colours.hpp"

namespace dorvek::native_sheet {
namespace {

std::size_t included_count(const SheetPackageWindow& window) {
  return static_cast<std::size_t>(
      std::ranges::count_if(window.sheets, [](const SheetPackageEntry& e) { return e.include; }));
}

// A button a window check finds by what it reads, greyed unless `enabled`.
bool button(const char* label, bool enabled = true) {
  ImGui::BeginDisabled(!enabled);
  const bool clicked = ImGui::Button(label);
  describe_item(label, enabled);
  ImGui::EndDisabled();
  return clicked;
}

// A quarter of a ring turning once a second, the size of a line of text.
void spinner() {
  const float size = ImGui::GetTextLineHeight();
  const ImVec2 at = ImGui::GetCursorScreenPos();
  const ImVec2 centre{at.x + size / 2, at.y + size / 2};
  // The fraction of the current second becomes the start angle: a quarter of a second in gives a
  // quarter turn.
  const float start = static_cast<float>(std::fmod(ImGui::GetTime(), 1.0) * 2 * 3.14159265);
  ImDrawList* draw = ImGui::GetWindowDrawList();
  draw->PathArcTo(centre, size / 2 - 1.5f, start, start + 3.14159265f * 1.5f, 16);
  draw->PathStroke(ImGui::GetColorU32(ImGuiCol_Text), 0, 2.5f);
  ImGui::Dummy({size, size});
}

// One row a sheet: up, down and its check box; a click on an arrow asks
// to swap it with its neighbour once the list is drawn.
void pdf_sheet_list(SheetPackageWindow& window,
                    std::optional<std::pair<std::size_t, std::size_t>>& move) {
  const std::size_t n = window.sheets.size();
  for (std::size_t i = 0; i < n; ++i) {
    SheetPackageEntry& entry = window.sheets[i];
    // Folds the upper half of the id into the lower, so that ids differing only above 32 bits do
    // not simply lose that difference in the int.
    ImGui::PushID(static_cast<int>(entry.sheet_id ^ (entry.sheet_id >> 32)));
    // The arrow is disabled on the first row, so i - 1 is never asked for when i is 0.
    if (button("↑", i != 0)) move = {i, i - 1};
    if (ImGui::IsItemHovered(ImGuiHoveredFlags_AllowWhenDisabled))
      ImGui::SetTooltip("%s", tr_text("Вверх"));
    ImGui::SameLine();
    if (button("↓", i + 1 < n)) move = {i, i + 1};
    if (ImGui::IsItemHovered(ImGuiHoveredFlags_AllowWhenDisabled))
      ImGui::SetTooltip("%s", tr_text("Вниз"));
    ImGui::SameLine();
    ImGui::Checkbox(entry.label.c_str(), &entry.include);
    describe_item(entry.label, true, entry.include);
    ImGui::PopID();
  }
}

void pdf_omitted_parts_list(const std::vector<std::string>& omitted) {
  for (const std::string& text : omitted) ImGui::TextWrapped("%s", text.c_str());
}

}  // namespace

SheetPackageRequests sheet_pdf_set_ui(SheetPackageWindow& window) {
  SheetPackageRequests asked;
  ImGui::Dummy({620, 0});
  ImGui::TextUnformatted(tr_text("Комплект листов в PDF"));
  ImGui::Separator();
  // Counted before any control is drawn, so it serves the progress and result bodies; the list
  // body counts again after its clicks.
  const std::size_t included = included_count(window);
  if (window.progress) {
    spinner();
    ImGui::SameLine();
    // The job counts from 0 and the text from 1: a progress of 0 with three sheets reads 1 of 3.
    ImGui::TextUnformatted(tr_format("Подготовка листа {0} из {1}",
                                     std::min(window.progress->load(), included) + 1, included)
                               .c_str());
  } else if (!window.result) {
    if (button(tr_text("Выбрать все")))
      for (SheetPackageEntry& entry : window.sheets) entry.include = true;
    ImGui::SameLine();
    if (button(tr_text("Снять выделение")))
      for (SheetPackageEntry& entry : window.sheets) entry.include = false;
    const float screen = ImGui::GetMainViewport()->WorkSize.y;
    const float rows =
        static_cast<float>(window.sheets.size()) * ImGui::GetFrameHeightWithSpacing();
    // The inner maximum keeps the upper bound from falling under the lower, which clamp requires.
    // On a screen 1000 high, rows of 1000 give 550 and rows of 50 give 80.
    const float height = std::clamp(rows, 80.0f, std::max(80.0f, screen * 0.55f));
    std::optional<std::pair<std::size_t, std::size_t>> move;
    if (ImGui::BeginChild("##pdf_sheets", {0, height}, true)) pdf_sheet_list(window, move);
    // ImGui needs EndChild even when BeginChild returned false.
    ImGui::EndChild();
    // Swapped only after the loop, so no row is drawn twice or skipped in this frame.
    if (move) move_sheet_package_entry(window, move->first, move->second);
    // Buttons and check boxes above may have changed the ticks in this frame; the label and the
    // enabled state follow the new count.
    const std::size_t now_included = included_count(window);
    if (button(tr_format("Подготовить PDF ({0})", now_included).c_str(), now_included != 0))
      asked.prepare = true;
  } else {
    ImGui::TextUnformatted(tr_format("Листов в PDF: {0}", included).c_str());
    const bool partial = !window.result->omitted.empty();
    if (partial) {
      ImGui::TextUnformatted(tr_text("Эти части листов не войдут в PDF"));
      if (ImGui::BeginChild("##pdf_omitted", {0, 230}, true))
        pdf_omitted_parts_list(window.result->omitted);
      ImGui::EndChild();
    }
    if (button(partial ? tr_text("Сохранить доступную графику…") : tr_text("Сохранить PDF…")))
      asked.save = true;
    ImGui::SameLine();
    // Dropping the result frees the prepared PDF held here and brings the list back on the next
    // frame, with its ticks and order intact.
    if (button(tr_text("Назад"))) window.result.reset();
  }
  if (window.message) {
    ImGui::PushStyleColor(ImGuiCol_Text, shell_colour::rgb(180, 40, 40));
    ImGui::TextWrapped("%s", window.message->c_str());
    ImGui::PopStyleColor();
  }
  // Offered in all three bodies, so a running job can be cancelled as well.
  if (button(tr_text("Отмена"))) asked.cancel = true;
  return asked;
}

}  // namespace dorvek::native_sheet
