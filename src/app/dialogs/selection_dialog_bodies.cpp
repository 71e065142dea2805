/*
 * Draws three ImGui dialog bodies that are run again each frame: ticking categories of a
 * selection, typing element codes, and editing a table of global parameters. Ticks and typed text
 * go straight into the caller's containers, while button presses are reported through the result
 * structs for the caller to act on. Nothing is kept here between frames, so the caller must hold
 * the edited values and pass them in again.
 */
#include "src/app/dialogs/selection_dialog_bodies.hpp"

#include <algorithm>
#include <string_view>

#include <imgui.h>

#include "src/app/dialogs/dialog_widgets.hpp"
#include "src/app/properties/text_field.hpp"
#include "src/i18n/tr.hpp"
#include "src/ui/item_labels.hpp"

namespace dorvek {
namespace {

const ImVec4 kCaption{89 / 255.0f, 105 / 255.0f, 117 / 255.0f, 1.0f};

// ImGui reads a NUL-terminated string, which a string_view does not promise, hence the copy. The
// temporary lives until the end of the full expression, long enough for the call it is passed to.
std::string label(std::string_view text) { return std::string(text); }

}  // namespace

void selection_filter_body(const CategoryCounts& counts, std::set<std::string>& kept,
                           SelectionFilterResult& result) {
  // Both bulk buttons walk the categories in counts, so a name in kept that counts does not hold
  // is left as it is, even by the clearing button. They run before the list, so the boxes show the
  // new state in the same frame.
  if (dialog_button(tr("Выбрать все")))
    for (const auto& [category, count] : counts) kept.insert(category);
  ImGui::SameLine();
  if (dialog_button(tr("Отменить выбор")))
    for (const auto& [category, count] : counts) kept.erase(category);
  // Leaves 34 pixels for the buttons under the list, with a floor of 60: 300 available gives 266,
  // while 80 gives 60 and not 46.
  const float height = std::max(ImGui::GetContentRegionAvail().y - 34.0f, 60.0f);
  if (ImGui::BeginChild("sf_scroll", {0, height}, true)) {
    for (const auto& [category, count] : counts) {
      // The checkbox needs a bool to write to, but the set is the real state, so a local copy is
      // made each frame and a click is carried back as an insert or an erase.
      bool ticked = kept.contains(category);
      const std::string text = category + " (" + std::to_string(count) + ")";
      ImGui::PushID(category.c_str());
      if (ImGui::Checkbox(text.c_str(), &ticked)) {
        if (ticked)
          kept.insert(category);
        else
          kept.erase(category);
      }
      ImGui::PopID();
    }
  }
  // EndChild pairs with BeginChild even when that returned false, so it stays outside the if.
  ImGui::EndChild();
  // These slots are assigned, not just raised, so each frame overwrites what they held before.
  result.ok = dialog_button(tr("ОК"));
  ImGui::SameLine();
  result.cancel = dialog_button(tr("Отмена"));
}

void select_by_code_body(std::string& codes, SelectByCodeResult& result) {
  ImGui::TextUnformatted(
      label(tr("Коды элементов через пробел, запятую или точку с запятой:")).c_str());
  const TextFieldState field = text_field("##codes", codes, {}, 320);
  describe_item(tr("Коды элементов"));
  // A field also deactivates when the user clicks elsewhere or tabs away, so Enter must be pressed
  // in that same frame for it to count as a confirmation.
  const bool enter =
      field.deactivated && (ImGui::IsKeyPressed(ImGui::GetKeyIndex(ImGuiKey_Enter)) ||
                            ImGui::IsKeyPressed(ImGui::GetKeyIndex(ImGuiKey_KeyPadEnter)));
  if (dialog_button(tr("ОК")) || enter) result.ok = true;
  ImGui::SameLine();
  if (dialog_button(tr("Отмена"))) result.cancel = true;
}

void global_params_body(std::vector<GlobalParam>& params, std::string& new_name,
                        std::string& new_value, std::string& new_unit, GlobalParamsResult& result) {
  ImGui::PushStyleColor(ImGuiCol_Text, kCaption);
  ImGui::TextUnformatted(
      label(tr("Общепроектные управляющие параметры для связывания размеров и свойств:")).c_str());
  ImGui::PopStyleColor();
  // The 64 pixels are for the adding row and the closing button. The height stays within 60 to
  // 220: 200 available gives 136, and 500 gives 220.
  const float height = std::clamp(ImGui::GetContentRegionAvail().y - 64.0f, 60.0f, 220.0f);
  if (ImGui::BeginChild("gp_scroll", {0, height}, false)) {
    ImGui::PushStyleVar(ImGuiStyleVar_CellPadding, {10, 4});
    if (ImGui::BeginTable("gp_grid", 5, ImGuiTableFlags_RowBg)) {
      ImGui::TableNextRow(ImGuiTableRowFlags_Headers);
      for (std::string_view head :
           {tr("Имя параметра"), tr("Значение"), tr("Ед."), tr("Примечание"), std::string_view()}) {
        ImGui::TableNextColumn();
        ImGui::TextUnformatted(label(head).c_str());
      }
      for (std::size_t i = 0; i < params.size(); ++i) {
        GlobalParam& param = params[i];
        // Each row uses the same widget names, such as "##value", so the row index is pushed to
        // keep their ids apart.
        ImGui::PushID(static_cast<int>(i));
        ImGui::TableNextRow();
        ImGui::TableNextColumn();
        ImGui::TextUnformatted(param.name.c_str());
        ImGui::TableNextColumn();
        text_field("##value", param.value, {}, 80);
        ImGui::TableNextColumn();
        ImGui::TextUnformatted(param.unit.c_str());
        ImGui::TableNextColumn();
        text_field("##note", param.note, {}, 160);
        ImGui::TableNextColumn();
        // The row is reported and not erased here: the loop still holds a reference into params,
        // and erasing would shift the rows yet to be drawn.
        if (ImGui::SmallButton("×")) result.remove = i;
        ImGui::PopID();
      }
      ImGui::EndTable();
    }
    ImGui::PopStyleVar();
  }
  ImGui::EndChild();
  text_field("##gp_name", new_name, tr("Имя…"), 160);
  describe_item(tr("Имя…"));
  ImGui::SameLine();
  text_field("##gp_value", new_value, tr("Значение"), 80);
  describe_item(tr("Значение"));
  ImGui::SameLine();
  text_field("##gp_unit", new_unit, tr("мм"), 50);
  ImGui::SameLine();
  // The press is passed on without looking at the name, so an empty or repeated one reaches the
  // caller, and the three typed texts are not cleared here.
  if (dialog_button(tr("+ Добавить"))) result.add = true;
  if (dialog_button(tr("Закрыть"))) result.close = true;
}

}  // namespace dorvek
