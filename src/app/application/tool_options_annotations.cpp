// The annotation tools' options: the text, size and depth of model text,
// the native plan view a dimension goes into, a note's text and leader, a
// slope, a region's pattern, a revision label, an insulation strip's
// thickness and the north arrow's angle.

#include <algorithm>

#include <imgui.h>

#include "src/app/application/tool_options_sections.hpp"
#include "src/app/commands/ribbon_view.hpp"
#include "src/i18n/tr.hpp"
#include "src/model/model.hpp"

namespace dorvek {

using namespace tool_options_widgets;

namespace {

// A length shown in the project's unit, moved by 1 mm a pixel.
void unit_length_drag(WrapRow& row, const char* id, std::string_view source, LengthUnit unit,
                      double& mm, double min_mm, double max_mm) {
  label(row, source);
  const UnitLengthDrag drag = unit_length_drag_of(mm, min_mm, max_mm, unit);
  double shown = drag.shown;
  drag_value(row, id, shown, drag.min, drag.max, drag.speed, drag.suffix, drag.decimals);
  if (shown != drag.shown) mm = shown * millimetres_per_unit(unit);
}

}  // namespace

UnitLengthDrag unit_length_drag_of(double mm, double min_mm, double max_mm, LengthUnit unit) {
  const double factor = millimetres_per_unit(unit);
  // Enough decimals that one pixel's millimetre shows.
  const int decimals = unit == LengthUnit::Mm ? 0 : unit == LengthUnit::Cm ? 1 : 3;
  return {mm / factor,
          min_mm / factor,
          max_mm / factor,
          static_cast<float>(1 / factor),
          " " + std::string(length_unit_mark(unit)),
          decimals};
}

DimensionPlanChoice dimension_plan_choice(const Model& model, std::size_t level_index,
                                          const std::optional<std::int64_t>& chosen) {
  DimensionPlanChoice choice;
  if (level_index >= model.levels.size()) return choice;
  const ElementId level = model.levels[level_index].id;
  for (const DimensionFloorPlan& plan : model.dimension_plans)
    if (plan.level_id == level) choice.plans.push_back(&plan);
  if (choice.plans.empty()) return choice;
  const bool chosen_here = chosen && std::ranges::any_of(choice.plans, [&](const auto* plan) {
                             return plan->id == *chosen;
                           });
  choice.effective = chosen_here ? *chosen : choice.plans.front()->id;
  return choice;
}

void model_text_options(WrapRow& row, const ToolOptionsRefs& refs) {
  ToolOptions& options = refs.options;
  label(row, "Текст");
  text_input(row, "##opt_model_text", options.model_text, 160);
  unit_length_drag(row, "##opt_text_size", "Размер шрифта", refs.model.unit, options.text_size_mm,
                   10, 10000);
  unit_length_drag(row, "##opt_text_depth", "Глубина", refs.model.unit, options.text_depth_mm, 1,
                   1000);
}

void dimension_options(WrapRow& row, const ToolOptionsRefs& refs) {
  // Only a floor plan chooses among its level's views; one view leaves
  // nothing to choose.
  if (refs.active_tab >= refs.view_tabs.size() ||
      refs.view_tabs[refs.active_tab].kind != ViewRef::Kind::FloorPlan)
    return;
  const DimensionPlanChoice choice =
      dimension_plan_choice(refs.model, refs.level_index, refs.options.dimension_plan_view);
  if (choice.plans.size() < 2) return;
  label(row, "План размеров");
  std::string shown;
  for (const DimensionFloorPlan* plan : choice.plans)
    if (plan->id == choice.effective) shown = plan->name;
  row.next(180);
  ImGui::SetNextItemWidth(180);
  if (ImGui::BeginCombo("##opt_dimension_view", shown.c_str())) {
    for (const DimensionFloorPlan* plan : choice.plans) {
      ImGui::PushID(static_cast<int>(plan->id));
      // Picking the view already shown stores it too: the choice then
      // holds when the level gets another view.
      if (ImGui::Selectable(plan->name.c_str(), plan->id == choice.effective))
        refs.options.dimension_plan_view = plan->id;
      ImGui::PopID();
    }
    ImGui::EndCombo();
  }
  commands::report_ribbon_item_place(shown);
}

void text_note_options(WrapRow& row, ToolOptions& options) {
  label(row, "Текст заметки:");
  text_input(row, "##opt_note_text", options.note_text, 220);
  check_box(row, "С выноской", options.note_leader);
}

void spot_slope_options(WrapRow& row, ToolOptions& options) {
  label(row, "Уклон (%):");
  drag_value(row, "##opt_slope", options.slope_percent, 0.1, 100, 0.2f, " %", 1);
}

void filled_region_options(WrapRow& row, ToolOptions& options) {
  label(row, "Штриховка:");
  radio(row, "Штриховка 45°", options.hatch_pattern, 0);
  radio(row, "Перекрёстная", options.hatch_pattern, 1);
  radio(row, "Бетон / камень", options.hatch_pattern, 2);
  radio(row, "Сплошная заливка", options.hatch_pattern, 3);
  radio(row, "Маскировка (белая)", options.hatch_pattern, 4);
}

void revision_cloud_options(WrapRow& row, ToolOptions& options) {
  label(row, "Метка ревизии:");
  text_input(row, "##opt_revision_label", options.revision_label, 100);
}

void insulation_options(WrapRow& row, ToolOptions& options) {
  mm_field(row, "Толщина утеплителя", options.insulation_thickness_mm, 30, 600);
}

void north_arrow_options(WrapRow& row, ToolOptions& options) {
  label(row, "Угол севера (°):");
  drag_value(row, "##opt_north", options.north_angle_deg, -180, 180, 5, "°");
}

}  // namespace dorvek
