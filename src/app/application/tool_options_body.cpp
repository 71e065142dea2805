// The content of the tool options bar: the options of the active plan tool,
// its status prompt where it has one, and "Отмена (Esc)", laid out in one
// row that wraps at the bar's width. Nothing is kept here between frames:
// every value is read from and written back to the tool options and the
// component placement of the application object.

#include <algorithm>
#include <cmath>
#include <limits>

#include <imgui.h>

#include "src/app/application/tool_options_bar.hpp"
#include "src/app/application/tool_options_sections.hpp"
#include "src/app/application/tool_options_widgets.hpp"
#include "src/app/commands/ribbon_view.hpp"
#include "src/app/plan_tools/plan_tool_frame.hpp"
#include "src/i18n/tr.hpp"
#include "src/model/model.hpp"

namespace dorvek {

using namespace commands;
using namespace tool_options_widgets;
namespace {

void array_section(WrapRow& row, ToolOptions& options) {
  label(row, "Количество копий:");
  row.next(60);
  int count = static_cast<int>(std::clamp<std::uint64_t>(options.array_count, 2, 50));
  ImGui::SetNextItemWidth(60);
  if (ImGui::DragInt("##array_count", &count, 0.25f, 2, 50, "%d", ImGuiSliderFlags_AlwaysClamp))
    options.array_count = static_cast<std::uint64_t>(count);
}

// Doors and windows: the opening's sizes; other kinds: the project's types
// of the kind, whether one can be copied on this level, and the turn of
// what the next click puts down.
void component_section(WrapRow& row, const ToolOptionsRefs& refs) {
  ComponentPlacement& placement = refs.placement;
  ToolOptions& options = refs.options;
  const auto kind = static_cast<ParametricFamilyKind>(placement.requested_kind);
  if (kind == ParametricFamilyKind::Door || kind == ParametricFamilyKind::Window) {
    const bool door = kind == ParametricFamilyKind::Door;
    const std::string heading(tr(door ? "Дверь" : "Окно"));
    row.next(text_width(heading));
    ImGui::AlignTextToFramePadding();
    ImGui::TextUnformatted(heading.c_str());
    mm_field(row, "Ширина", options.opening_width_mm, 200, 6000);
    mm_field(row, "Высота", options.opening_height_mm, 200, 6000);
    mm_field(row, door ? "Порог от уровня" : "Подоконник от уровня", options.opening_sill_mm, 0,
             6000);
    if (door) check_box(row, "Другая сторона (Пробел)", placement.opening_flag);
    label(row, "Вырез в новой стене · DirectShape");
    if (ImGui::IsItemHovered())
      ImGui::SetTooltip("%s", std::string(tr("Выбранная новая стена будет заменена геометрией с "
                                             "вырезом, а заполнение сохранится отдельным "
                                             "элементом. Отмена возвращает исходную редактируемую "
                                             "стену."))
                                  .c_str());
    // Revit 2023 files take a native door or window of the project's own families.
    if (refs.model.rvt_version == 2023u) {
      const std::string native(tr(door ? "Нативная дверь…" : "Нативное окно…"));
      if (button(row, native)) refs.native_choice = door ? 0 : 1;
    }
    return;
  }
  const std::optional<std::int64_t> category = family_kind_category(kind);
  const std::string builtin(tr(family_kind_description(kind)));
  std::string shown = builtin;
  std::vector<const FamilyTypeEntry*> types;
  if (placement.family_catalog)
    for (const FamilyTypeEntry& entry : *placement.family_catalog)
      if (!category || entry.category_id == *category) {
        types.push_back(&entry);
        if (placement.native_type == entry.type_id) shown = entry.name;
      }
  label(row, "Тип:");
  row.next(230);
  ImGui::SetNextItemWidth(230);
  std::optional<std::int64_t> chosen = placement.native_type;
  if (ImGui::BeginCombo("##opt_comp", shown.c_str())) {
    for (const FamilyTypeEntry* entry : types) {
      ImGui::PushID(static_cast<int>(entry->type_id));
      if (ImGui::Selectable(entry->name.c_str(), chosen == entry->type_id)) chosen = entry->type_id;
      ImGui::PopID();
    }
    if (ImGui::Selectable(builtin.c_str(), !chosen)) chosen.reset();
    ImGui::EndCombo();
  }
  if (chosen != placement.native_type) {
    placement.native_type = chosen;
    placement.instance_sample.reset();  // a sample file holds the type it was taken for
    placement.sample_level.reset();
    if (chosen) {
      placement.active_kind = kNativePlacementKind;
    } else {
      placement.sample_instance.reset();
      placement.needs_sample = false;
      placement.active_kind = placement.requested_kind;
    }
  }
  // A new type, or another plan: its sample is looked for on this level.
  follow_sample_level(placement, refs.model, refs.level_index);
  if (placement.needs_sample) {
    label(row, "На этом уровне нет свободного экземпляра.");
    return;
  }
  if (placement.sample_instance) label(row, "Ориентация и смещение по высоте образца сохраняются.");
  // Space turns the next one too; both turn a copy of a sample as well.
  const std::string turn =
      tr_format("Поворот {0}°", static_cast<int>(std::lround(options.component_rotation_deg)));
  row.next(text_width(turn));
  ImGui::AlignTextToFramePadding();
  ImGui::TextUnformatted(turn.c_str());
  if (button(row, std::string(tr("+90° (Пробел)"))))
    options.component_rotation_deg = std::fmod(options.component_rotation_deg + 90, 360);
}

void wall_section(WrapRow& row, const ToolOptionsRefs& refs) {
  ToolOptions& options = refs.options;
  length_field(row, "Высота", refs.model.unit, options.height_mm, 200, 30000);
  check_box(row, "Цепь", options.wall_chain);
  check_box(row, "К углам 45°", options.snap_45, "Shift удерживает горизонталь или вертикаль.");
  check_box(row, "К геометрии и осям", options.snap_to_geometry);
  label(row, "Построение:");
  radio(row, "Отрезок", options.wall_construction, 0);
  radio(row, "Прямоуг.", options.wall_construction, 1);
  radio(row, "Дуга 3т.", options.wall_construction, 2);
}

void section(WrapRow& row, ToolOptionsSection which, const ToolOptionsRefs& refs) {
  ToolOptions& options = refs.options;
  switch (which) {
    case ToolOptionsSection::None: break;
    case ToolOptionsSection::Rotate:
      check_box(row, "Копировать", options.rotate_copy,
                "Оставить исходный элемент на месте и повернуть копию");
      break;
    case ToolOptionsSection::Mirror:
      check_box(row, "Копировать", options.mirror_copy,
                "При снятой галочке исходные элементы зеркально переносятся на место отражения");
      break;
    case ToolOptionsSection::Array: array_section(row, options); break;
    case ToolOptionsSection::OffsetWall:
      length_field(row, "Смещение", refs.model.unit, options.offset_mm, 0.1, 50000);
      check_box(row, "Копировать", options.offset_copy);
      break;
    case ToolOptionsSection::SplitWall:
      check_box(row, "От ближайшего конца", options.split_from_nearest_end,
                "Отмерить расстояние от того конца стены, к которому ближе указатель.");
      if (options.split_from_nearest_end)
        length_field(row, "Расстояние", refs.model.unit, options.split_distance_mm, 0,
                     std::numeric_limits<double>::max());
      break;
    case ToolOptionsSection::SplitIntoPanels:
      mm_field(row, "Макс. длина панели", options.panel_max_length_mm, 400, 15000);
      break;
    case ToolOptionsSection::PanelRebarMesh:
      mm_field(row, "Шаг сетки", options.grid_step_mm, 50, 1500);
      break;
    case ToolOptionsSection::ComponentPlacement: component_section(row, refs); break;
    case ToolOptionsSection::Wall: wall_section(row, refs); break;
    case ToolOptionsSection::DetailLine:
      // A drafting tool can take a drawing onto the plan it draws on.
      if (refs.level_index < refs.model.levels.size() &&
          button(row, std::string(tr("Импорт DXF на план…"))))
        refs.import_drawing = true;
      break;
    case ToolOptionsSection::ModelText: model_text_options(row, refs); break;
    case ToolOptionsSection::GridDimension: dimension_options(row, refs); break;
    case ToolOptionsSection::TextNote: text_note_options(row, options); break;
    case ToolOptionsSection::SpotSlope: spot_slope_options(row, options); break;
    case ToolOptionsSection::FilledRegion: filled_region_options(row, options); break;
    case ToolOptionsSection::RevisionCloud: revision_cloud_options(row, options); break;
    case ToolOptionsSection::Insulation: insulation_options(row, options); break;
    case ToolOptionsSection::NorthArrow: north_arrow_options(row, options); break;
    case ToolOptionsSection::RectElement: rect_element_options(row, refs); break;
    case ToolOptionsSection::LineElement: line_element_options(row, refs); break;
  }
}

}  // namespace

ToolOptionsLayout tool_options_layout(const Tool& tool) {
  using S = ToolOptionsSection;
  switch (tool.kind) {
    case ToolKind::Rotate: return {S::Rotate, true};
    case ToolKind::Mirror: return {S::Mirror, true};
    case ToolKind::Array: return {S::Array, false};
    case ToolKind::OffsetWall: return {S::OffsetWall, false};
    case ToolKind::SplitWall: return {S::SplitWall, false};
    case ToolKind::SplitIntoPanels: return {S::SplitIntoPanels, false};
    case ToolKind::PanelRebarMesh: return {S::PanelRebarMesh, false};
    case ToolKind::PlaceInstance: return {S::ComponentPlacement, false};
    case ToolKind::Wall: return {S::Wall, false};
    case ToolKind::DetailLine: return {S::DetailLine, true};
    case ToolKind::ModelText: return {S::ModelText, false};
    case ToolKind::ParallelDimension:
    case ToolKind::LinearDimension: return {S::GridDimension, true};
    case ToolKind::TextNote:
    case ToolKind::LeaderText: return {S::TextNote, false};
    case ToolKind::SpotSlope: return {S::SpotSlope, false};
    // A masking region has nothing to choose: its prompt says it all.
    case ToolKind::FilledRegion:
      if (tool.masking) return {S::None, true};
      return {S::FilledRegion, false};
    case ToolKind::RevisionCloud: return {S::RevisionCloud, false};
    case ToolKind::Insulation: return {S::Insulation, false};
    case ToolKind::NorthArrow: return {S::NorthArrow, false};
    // Every rectangle kind says what to do in its own words.
    case ToolKind::Rectangle: return {S::RectElement, false};
    case ToolKind::Line: return {S::LineElement, line_kind_shows_prompt(tool.line)};
    // The other tools have no options of their own: their prompt says what
    // the next click does.
    default: return {S::None, true};
  }
}

std::string tool_prompt_text(const Tool& tool) {
  if (plan_tool_frame_runs(tool)) return plan_tool_prompt(tool);
  if (tool.kind == ToolKind::Rectangle) return rectangle_first_prompt(tool.rectangle);
  const std::string tooltip = Command::of_tool(tool).tooltip();
  return tooltip.substr(0, tooltip.find('\n'));
}

void tool_options_row(const ToolOptionsRefs& refs, float max_width) {
  ImGui::PushID("tool_options_row");
  WrapRow row(max_width);
  const ToolOptionsLayout layout = tool_options_layout(refs.tool);
  section(row, layout.section, refs);
  if (layout.prompt_line) prompt_text(row, tool_prompt_text(refs.tool));
  const std::string cancel(tr("Отмена (Esc)"));
  if (button(row, cancel)) refs.tool = Tool{};
  ImGui::PopID();
}

}  // namespace dorvek
