#include "src/app/properties/type_param_grid.hpp"

#include <algorithm>
#include <cmath>

#include <imgui.h>

#include "quelmar/grep_mesh/element_info.hpp"
#include "src/app/properties/element_params.hpp"
#include "src/app/properties/property_rows.hpp"
#include "src/app/properties/typed_editors.hpp"
#include "src/i18n/tr.hpp"
#include "src/model/model_params.hpp"
#include "src/model/param_text/param_value_text.hpp"
#include "src/ui/drawable_text.hpp"

namespace dorvek {
namespace {

// "Конструкция", the group the structure row opens.
constexpr std::uint8_t kConstructionGroup = 2;

void structure_summary_row(const quelmar::CompoundTypeInfo& compound, bool& requested) {
  property_row(tr("Структура"), false,
               tr("Слои конструкции стены / перекрытия / крыши (CompoundStructure)"), false, [&] {
                 // The layer editor is a window of its own; the button asks the
                 // dialog for it.
                 if (ImGui::Button(drawable_text(structure_summary_text(compound)).c_str()))
                   requested = true;
               });
}

// The row as the element editors take it: the caption is its tooltip too.
ParamRow element_row(const TypeParamRow& row) {
  ParamRow out;
  out.caption = row.caption;
  out.tooltip = row.caption;
  out.value = row.value;
  out.id = row.param_id;
  out.read_only = row.read_only;
  out.kind = row.value_kind;
  return out;
}

void type_row(TypeGridContext& c, const TypeParamRow& row) {
  const ElementId type = c.type_id;
  if (row.value_kind == ParamValueKind::YesNo) {
    const auto* i = std::get_if<ParamValue::Int>(&row.value.value);
    yes_no_editor(row.caption, row.read_only, row.caption, type, row.param_id,
                  i != nullptr && i->value != 0, c.edit_state);
    return;
  }
  if (const auto options = enum_param_options(row.param_id); !options.empty()) {
    // A value that is no integer reads as the first option; an integer the
    // list lacks shows the first option's label with no entry selected.
    const auto* i = std::get_if<ParamValue::Int>(&row.value.value);
    enum_param_editor(row.caption, row.read_only, row.caption, type, row.param_id,
                      i ? i->value : options.front().value, c.edit_state);
    return;
  }
  const bool read_only = row.read_only || std::holds_alternative<ParamValue::Id>(row.value.value);
  param_text_editor(row.caption, read_only, row.caption, false, type, element_row(row),
                    format_param_value(row.param_id, row.value, row.value_kind, c.model),
                    c.edit_state);
}

}  // namespace

TypeParamRows type_param_rows(const Model& model, ElementId type) {
  TypeParamRows rows;
  for (auto& [param, value] : type_parameters_of_type(model, type)) {
    const ParamInfo info = param_info(model, param);
    rows[info.group].push_back(
        TypeParamRow{.caption = info.caption,
                     .value = std::move(value),
                     .builtin_row = info.builtin_row,
                     .param_id = param,
                     .value_kind = info.value_kind,
                     .read_only = info.read_only || param == kTypeWidthParam});
  }
  for (auto& [group, list] : rows)
    std::stable_sort(list.begin(), list.end(), [](const TypeParamRow& a, const TypeParamRow& b) {
      // As unsigned numbers, so that rows without a fixed caption (-1) go last.
      const auto ra = static_cast<std::uint64_t>(a.builtin_row);
      const auto rb = static_cast<std::uint64_t>(b.builtin_row);
      if (ra != rb) return ra < rb;
      return a.caption < b.caption;
    });
  return rows;
}

std::string structure_summary_text(const quelmar::CompoundTypeInfo& compound) {
  double width_mm = 0;
  for (const quelmar::CompoundLayerInfo& layer : compound.layers)
    width_mm += layer.width_ft * 304.8;
  return tr_format("Изменить…  ({0} сл., {1} мм)", compound.layers.size(),
                   static_cast<long long>(std::llround(width_mm)));
}

void type_param_grid(TypeGridContext& c) {
  ImGui::PushStyleVar(ImGuiStyleVar_ItemSpacing, {ImGui::GetStyle().ItemSpacing.x, 0});
  // A layered type shows its "Конструкция" section for the structure row
  // even when none of its parameters belongs there.
  static const std::vector<TypeParamRow> kNoRows;
  std::map<std::uint8_t, const std::vector<TypeParamRow>*> groups;
  for (const auto& [group, rows] : c.rows) groups[group] = &rows;
  if (c.compound) groups.try_emplace(kConstructionGroup, &kNoRows);
  for (const auto& [group, rows] : groups) {
    if (!property_section_header(c.sections, param_group_label(group))) continue;
    if (group == kConstructionGroup && c.compound)
      structure_summary_row(*c.compound, c.structure_requested);
    for (const TypeParamRow& row : *rows) {
      ImGui::PushID(static_cast<int>(row.param_id));
      type_row(c, row);
      ImGui::PopID();
    }
  }
  ImGui::PopStyleVar();
}

}  // namespace dorvek
