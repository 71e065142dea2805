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
#include "src/app/commands/length_fields.hpp"
#include "src/app/commands/ribbon_view.hpp"
#include "src/i18n/tr.hpp"
#include "src/model/model.hpp"

namespace dorvek {

using namespace commands;
namespace {

constexpr float kFieldWidth = 86;
constexpr ImU32 kPromptColour = IM_COL32(30, 60, 25, 255);

// Places each item beside the one before, or at the start of a new line
// when it would pass the row's right end.
class WrapRow {
 public:
  explicit WrapRow(float max_width) : end_x_(ImGui::GetCursorScreenPos().x + max_width) {}
  void next(float width) {
    if (first_) {
      first_ = false;
      return;
    }
    const float spacing = ImGui::GetStyle().ItemSpacing.x;
    if (ImGui::GetItemRectMax().x + spacing + width <= end_x_) ImGui::SameLine();
  }

 private:
  float end_x_;
  bool first_ = true;
};

float text_width(const std::string& text) { return ImGui::CalcTextSize(text.c_str()).x; }
float box_width(const std::string& text) {
  return ImGui::GetFrameHeight() + ImGui::GetStyle().ItemInnerSpacing.x + text_width(text);
}
float button_width(const std::string& text) {
  return text_width(text) + 2 * ImGui::GetStyle().FramePadding.x;
}

void label(WrapRow& row, std::string_view source) {
  const std::string text(tr(source));
  row.next(text_width(text));
  ImGui::AlignTextToFramePadding();
  ImGui::TextUnformatted(text.c_str());
}

void check_box(WrapRow& row, std::string_view source, bool& value, std::string_view hover = {}) {
  const std::string text(tr(source));
  row.next(box_width(text));
  ImGui::Checkbox(text.c_str(), &value);
  if (!hover.empty() && ImGui::IsItemHovered())
    ImGui::SetTooltip("%s", std::string(tr(hover)).c_str());
}

template <typename T>
void radio(WrapRow& row, std::string_view source, T& value, T choice) {
  const std::string text(tr(source));
  row.next(box_width(text));
  if (ImGui::RadioButton(text.c_str(), value == choice)) value = choice;
}

bool button(WrapRow& row, const std::string& text) {
  row.next(button_width(text));
  const bool clicked = ImGui::Button(text.c_str());
  report_ribbon_item_place(text);
  return clicked;
}

void length_field(WrapRow& row, std::string_view source, LengthUnit unit, double& mm, double min,
                  double max) {
  const std::string text =
      std::string(tr(source)) + " (" + std::string(length_unit_mark(unit)) + ")";
  row.next(text_width(text) + ImGui::GetStyle().ItemSpacing.x + kFieldWidth);
  ImGui::BeginGroup();
  length_drag_row(tr(source), unit, mm, min, max, kFieldWidth);
  ImGui::EndGroup();
}

void mm_field(WrapRow& row, std::string_view source, double& mm, double min, double max) {
  const std::string text(tr(source));
  row.next(text_width(text) + ImGui::GetStyle().ItemSpacing.x + kFieldWidth);
  ImGui::BeginGroup();
  mm_drag_row(text, mm, min, max, kFieldWidth);
  ImGui::EndGroup();
}

void prompt_line(WrapRow& row, const Tool& tool) {
  const std::string text = tool_prompt_text(tool);
  row.next(text_width(text));
  ImGui::AlignTextToFramePadding();
  ImGui::PushStyleColor(ImGuiCol_Text, kPromptColour);
  ImGui::TextUnformatted(text.c_str());
  ImGui::PopStyleColor();
}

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
  radio<std::uint8_t>(row, "Отрезок", options.wall_construction, 0);
  radio<std::uint8_t>(row, "Прямоуг.", options.wall_construction, 1);
  radio<std::uint8_t>(row, "Дуга 3т.", options.wall_construction, 2);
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
    // The other tools have no options of their own: their prompt says what
    // the next click does.
    default: return {S::None, true};
  }
}

std::string tool_prompt_text(const Tool& tool) {
  if (tool.kind == ToolKind::Rectangle) return rectangle_first_prompt(tool.rectangle);
  const std::string tooltip = Command::of_tool(tool).tooltip();
  return tooltip.substr(0, tooltip.find('\n'));
}

void tool_options_row(const ToolOptionsRefs& refs, float max_width) {
  ImGui::PushID("tool_options_row");
  WrapRow row(max_width);
  const ToolOptionsLayout layout = tool_options_layout(refs.tool);
  section(row, layout.section, refs);
  if (layout.prompt_line) prompt_line(row, refs.tool);
  const std::string cancel(tr("Отмена (Esc)"));
  if (button(row, cancel)) refs.tool = Tool{};
  ImGui::PopID();
}

}  // namespace dorvek
