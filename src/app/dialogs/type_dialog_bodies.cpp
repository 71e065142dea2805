/*
 * Draws the assembly window and the duplicate window with ImGui, one call per frame, and reports
 * button clicks through the result structs. The assembly body reads a type's layers, shows their
 * total thickness and wall function, and hands the layers to a table in a scrolling child. Widths
 * arrive in feet and are converted to millimetres only for display. The result slots are filled on
 * a click and not cleared here, so the host supplies fresh ones.
 */
#include "src/app/dialogs/type_dialog_bodies.hpp"

#include <algorithm>

#include <fmt/format.h>
#include <imgui.h>

#include "quelmar/base/units.hpp"
#include "src/app/dialogs/dialog_widgets.hpp"
#include "src/app/properties/text_field.hpp"
#include "src/i18n/tr.hpp"
#include "src/i18n/unicode_text.hpp"
#include "src/model/edits/enum_param_values.hpp"
#include "src/ui/item_labels.hpp"

namespace dorvek {
namespace {

using quelmar::kMillimetresPerFoot;

// ImGui wants null-terminated text, which a string_view does not promise, hence the copy. A
// c_str() taken from the returned temporary lasts until the end of the full expression.
std::string text(std::string_view key) { return std::string(tr(key)); }

void layers_grid(const quelmar::CompoundTypeInfo& compound,
                 const std::vector<std::string>& materials) {
  // Pushed before the table is tried and popped after it, so the pair balances even when
  // BeginTable returns false.
  ImGui::PushStyleVar(ImGuiStyleVar_CellPadding, {10, 3});
  if (ImGui::BeginTable("compound_layers_grid", 4,
                        ImGuiTableFlags_RowBg | ImGuiTableFlags_SizingStretchProp)) {
    ImGui::TableNextRow(ImGuiTableRowFlags_Headers);
    for (std::string_view head : {"№", "Материал", "Толщина, мм", "Сердцевина"}) {
      ImGui::TableNextColumn();
      ImGui::TextUnformatted(text(head).c_str());
    }
    for (std::size_t i = 0; i < compound.layers.size(); ++i) {
      const quelmar::CompoundLayerInfo& layer = compound.layers[i];
      // The core range is half-open: {1, 3} marks indexes 1 and 2, shown as layers 2 and 3.
      // Without a range no layer is marked.
      const bool core = compound.core_layer_range && i >= compound.core_layer_range->first &&
                        i < compound.core_layer_range->second;
      ImGui::TableNextRow();
      ImGui::TableNextColumn();
      ImGui::Text("%zu", i + 1);
      ImGui::TableNextColumn();
      // The material names come in a separate vector that may be shorter than the layers; a layer
      // past its end gets a dash.
      ImGui::TextUnformatted(i < materials.size() ? materials[i].c_str() : "—");
      ImGui::TableNextColumn();
      ImGui::TextUnformatted(fmt::format("{:.1f}", layer.width_ft * kMillimetresPerFoot).c_str());
      ImGui::TableNextColumn();
      ImGui::TextUnformatted(core ? text("Да").c_str() : "");
    }
    ImGui::EndTable();
  }
  ImGui::PopStyleVar();
}

}  // namespace

std::string wall_function_label(std::optional<std::int64_t> function) {
  if (function)
    for (const EnumOption& option : enum_param_options(kFunctionParam))
      if (option.value == *function) return text(option.label);
  return "—";
}

// For layers of 0.5 and 0.25 ft the sum is 0.75 ft, times 304.8 gives 228.6 mm. No layers give 0.
double compound_thickness_mm(const quelmar::CompoundTypeInfo& compound) {
  double feet = 0;
  for (const quelmar::CompoundLayerInfo& layer : compound.layers) feet += layer.width_ft;
  return feet * kMillimetresPerFoot;
}

void assembly_dialog_body(const std::optional<quelmar::CompoundTypeInfo>& compound,
                          const std::vector<std::string>& materials, AssemblyDialogResult& result) {
  if (!compound) {
    ImGui::TextUnformatted(text("Сборка слоёв для данного типоразмера не задана.").c_str());
  } else {
    ImGui::TextUnformatted(
        tr_format("Общая толщина: {0} мм", fmt::format("{:.1f}", compound_thickness_mm(*compound)))
            .c_str());
    ImGui::SameLine(0, 18);
    ImGui::TextUnformatted(
        tr_format("Функция: {0}", wall_function_label(compound->wall_function)).c_str());
    ImGui::SameLine(0, 18);
    ImGui::TextUnformatted(tr_format("Слоёв: {0}", compound->layers.size()).c_str());
    // Keeps 40 pixels for the button below: 200 available gives 160, while 90 would give 50 and is
    // raised to 60.
    const float height = std::clamp(ImGui::GetContentRegionAvail().y - 40.0f, 60.0f, 320.0f);
    if (ImGui::BeginChild("compound_layers_scroll", {0, height}, true))
      layers_grid(*compound, materials);
    // A child must be ended even when BeginChild returns false, unlike a table.
    ImGui::EndChild();
  }
  if (dialog_button(tr("Закрыть"))) result.close = true;
}

void duplicate_type_body(std::string& name, DuplicateTypeResult& result) {
  ImGui::TextUnformatted(text("Имя нового типоразмера:").c_str());
  text_field("##duplicate_name", name, {}, 280);
  describe_item(tr("Имя нового типоразмера:"));
  // A view into `name`, so the result takes its own string. The field keeps the text as typed,
  // spaces included.
  const std::string_view trimmed = trim_unicode_whitespace(name);
  if (dialog_button(tr("Создать"), !trimmed.empty())) result.create = std::string(trimmed);
  ImGui::SameLine();
  if (dialog_button(tr("Отмена"))) result.cancel = true;
}

}  // namespace dorvek
