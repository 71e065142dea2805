/*
 * Draws one frame of the palette body and picks between three layouts: one element, several
 * elements, or the active view. The model is const throughout, so a click or typed value only ends
 * up in the context's request slots or in its edit state. Each layout first decides which rows a
 * section would hold, then draws the header, and draws the rows only if the header reports the
 * section open. For a single element, the wall constraint context and the parameter groups are
 * computed once, and element_row then picks an editor for each row by the first test that matches,
 * so the order of its tests matters.
 */
#include "src/app/properties/properties_body.hpp"

#include <algorithm>
#include <cmath>
#include <cstdio>

#include <imgui.h>

#include "quelmar/grep_mesh/model_geometry.hpp"
#include "src/app/properties/element_params.hpp"
#include "src/app/properties/model_info_rows.hpp"
#include "src/app/properties/multi_rows.hpp"
#include "src/app/properties/property_rows.hpp"
#include "src/app/properties/typed_editors.hpp"
#include "src/i18n/tr.hpp"
#include "src/model/edits/arc_wall_store.hpp"
#include "src/model/edits/model_edit_services.hpp"
#include "src/model/ifc_category/ifc_category_label.hpp"
#include "src/model/length_units.hpp"
#include "src/model/model_levels.hpp"
#include "src/model/model_params.hpp"
#include "src/model/model_quantities.hpp"
#include "src/model/param_text/param_input.hpp"
#include "src/model/param_text/param_value_text.hpp"

namespace dorvek {
namespace {

// The result points into model.levels, so it must not be kept past a change to that vector. Null
// means that no level has this id.
const Level* level_by_id(const Model& model, ElementId id) {
  for (const Level& level : model.levels)
    if (level.id == id) return &level;
  return nullptr;
}

// An id that matches no level is shown as its number, for example "#42", so a dangling reference
// looks different from a missing one.
std::string level_text(const Model& model, std::optional<ElementId> id) {
  if (!id) return std::string(tr("<нет>"));
  if (const Level* level = level_by_id(model, *id)) return level->name;
  return "#" + std::to_string(*id);
}

// The element's level, else the native level at its base, else the first.
const Level* placement_level(const Model& model, const Element& e) {
  if (e.level)
    if (const Level* level = level_by_id(model, *e.level)) return level;
  // Reached both when the element has no level id and when its id no longer resolves.
  if (const Level* native = native_level_for_elevation(model.levels, e.lo[2], 0.01)) return native;
  // Null only when the model has no levels at all; callers must handle that.
  return model.levels.empty() ? nullptr : &model.levels.front();
}

// Integers are not converted: only a stored Double gives a value. element_row relies on this to
// keep other values away from the length editors.
std::optional<double> as_double(const ParamValue& v) {
  if (const auto* d = std::get_if<ParamValue::Double>(&v.value)) return d->value;
  return std::nullopt;
}

// A phase may be stored as a plain integer or as an element id, and both are read alike. Any other
// kind of value gives -1.
std::int64_t phase_value(const ParamValue& v) {
  if (const auto* i = std::get_if<ParamValue::Int>(&v.value)) return i->value;
  if (const auto* id = std::get_if<ParamValue::Id>(&v.value)) return id->value;
  return -1;
}

// The radius of the circle through the three points, none when they are
// (nearly) on one line or coincide.
std::optional<double> arc_radius_mm(const std::array<std::array<double, 2>, 3>& p) {
  const double a = std::hypot(p[1][0] - p[0][0], p[1][1] - p[0][1]);
  const double b = std::hypot(p[2][0] - p[1][0], p[2][1] - p[1][1]);
  const double c = std::hypot(p[0][0] - p[2][0], p[0][1] - p[2][1]);
  // The cross product of two edges from the first point, which is twice the triangle's area and
  // zero when the points are on one line.
  const double twice_area = std::abs((p[1][0] - p[0][0]) * (p[2][1] - p[0][1]) -
                                     (p[1][1] - p[0][1]) * (p[2][0] - p[0][0]));
  // The limit scales with the side lengths, so small and large arcs are judged alike. The 1e-12
  // floor rejects three coincident points, where every product is zero, and the negated comparison
  // also rejects NaN coordinates.
  if (!(twice_area > 1e-9 * std::max({a * b, b * c, c * a, 1e-12}))) return std::nullopt;
  // R = abc / (4 · area). For (0,0), (1000,1000), (2000,0) the sides are 1414.2, 1414.2 and 2000
  // and twice the area is 2,000,000, so R = 4e9 / 4e6 = 1000.
  const double r = a * b * c / (2 * twice_area);
  return std::isfinite(r) ? std::optional(r) : std::nullopt;
}

// The level row may show a fallback level the element does not itself refer to. The elevation and
// angle rows need an insertion point and are left out without one.
void placement_rows(PropertiesPanelContext& c, const Element& e) {
  const Model& model = c.model;
  const Level* level = placement_level(model, e);
  if (level) static_value_row(tr("Уровень"), tr("Базовый уровень элемента"), level->name);
  if (!e.insert) return;
  const auto& [x, y, z, rotation] = *e.insert;
  (void)x, (void)y;
  const double per_unit = millimetres_per_unit(model.unit);
  // Heights are in feet and the result is in the model's unit: 10 ft above the level gives 3048 in
  // millimetres or 3.048 in metres. With no level the height is measured from zero, and the
  // caption below changes to match.
  const double elevation = (z - (level ? level->elevation : 0.0)) * 304.8 / per_unit;
  // fmod keeps the sign, so -90 stays negative and the next step turns it into 270.
  double degrees = std::fmod(rotation * 57.29577951308232, 360.0);
  if (degrees < 0) degrees += 360.0;
  // A tiny negative angle plus 360 rounds to exactly 360, which has to read as 0 to stay within
  // [0, 360).
  if (degrees >= 360.0) degrees = 0;
  const bool movable = model.catalog.geometry && model.catalog.geometry->movable.contains(e.id) &&
                       !model.pinned.contains(e.id);
  // Stricter than the angle's condition: the element's own level id must resolve. An elevation
  // measured from a fallback level is shown but cannot be edited.
  const bool elevation_editable = movable && e.level && level_by_id(model, *e.level) != nullptr;
  const std::string name = std::string(level ? tr("Отметка от уровня") : tr("Отметка Z")) + " (" +
                           std::string(length_unit_mark(model.unit)) + ")";
  // The editor gets the number in the model's unit, while length_display_text takes feet, so the
  // scaling is undone for the text.
  instance_elevation_editor(name, elevation_editable, e.id, elevation,
                            length_display_text(model.unit, elevation * per_unit / 304.8),
                            model.unit, c.edit_state);
  char text[64];
  std::snprintf(text, sizeof text, "%.2f", degrees);
  instance_angle_editor(tr("Поворот (°)"), tr("Угол поворота экземпляра в плане"), movable, e.id,
                        degrees, text, c.edit_state);
}

// Draws exactly one editor for the row: the first branch that matches returns. Tests on particular
// parameters come before those on the value's kind, and the text field at the end takes whatever
// is left.
void element_row(PropertiesPanelContext& c, const Element& e, const ParamRow& row,
                 const std::optional<WallConstraintContext>& context,
                 std::span<const std::pair<ElementId, std::string>> phases) {
  const Model& model = c.model;
  const bool wall = is_wall(e);
  const auto feet = as_double(row.value);
  const LengthUnit unit = model.unit;
  // Dereferences feet without a check, so it may be called only inside the block that has tested
  // it.
  const auto length_row = [&](LengthKey key, std::optional<std::string> refusal) {
    const bool top_bound = context && context->top_level;
    length_param_editor(
        row.caption, row.tooltip, true,
        {key, e.id, *feet, length_display_text(unit, *feet), unit, std::move(refusal), top_bound},
        c.edit_state);
  };
  // Without a constraint context this row and the height type row fall through to the text field,
  // which locks them for walls.
  if (row.id == kWallBaseConstraintParam && context) {
    wall_base_level_editor(row.caption, row.tooltip, e, e.level, model.levels,
                           level_text(model, e.level), context->refusal, c.edit_state);
    return;
  }
  if (row.id == kWallHeightTypeParam && context) {
    const std::string unconnected(tr("Неприсоединенная"));
    const std::string shown =
        context->top_level ? level_text(model, context->top_level) : unconnected;
    const std::string hover = context->top_level ? tr_format("До уровня: {0}", shown) : unconnected;
    wall_top_level_editor(row.caption, row.tooltip, e, context->top_level, model.levels, shown,
                          hover, context->refusal, c.edit_state);
    return;
  }
  if (feet) {
    // The context's own refusal takes precedence. Otherwise a wall with no top level is refused,
    // since there is no level to measure the offset from.
    if (row.id == kWallTopOffset && context) {
      std::optional<std::string> refusal = context->refusal;
      if (!refusal && !context->top_level)
        refusal = std::string(tr("Сначала задайте зависимость стены сверху."));
      length_row(LengthKey::WallTopOffset, std::move(refusal));
      return;
    }
    if (row.id == kWallBaseOffset && wall && context) {
      length_row(LengthKey::WallBaseOffset, context->refusal);
      return;
    }
    // Height has a refusal of its own, separate from the one the offsets and the level pickers
    // share.
    if (row.id == kWallUserHeight && wall && context) {
      length_row(LengthKey::WallHeight, context->height_refusal);
      return;
    }
    if (row.id == kFloorHeightAboveLevel) {
      // Only a native floor the model can move to a new offset, and not a
      // pinned one, takes a typed offset.
      std::optional<std::string> refusal;
      if (!model.floor_level_offset(e.id) || model.pinned.contains(e.id))
        refusal = std::string(tr("Смещение этого перекрытия недоступно для правки."));
      length_row(LengthKey::FloorOffset, std::move(refusal));
      return;
    }
  }
  // The length is measured in plan from the wall's axis, not taken from the row's value: an axis
  // from (0,0) to (12,16) gives 20 ft.
  if (row.id == kCurveElemLengthParam && wall && e.wall_line) {
    const WallLine& line = *e.wall_line;
    const double length = std::hypot(line.end[0] - line.start[0], line.end[1] - line.start[1]);
    std::optional<std::string> refusal;
    // The missing context must be tested first, because the next condition dereferences it.
    if (!context)
      refusal = std::string(tr("Изменение длины доступно для нативной прямой стены."));
    else if (context->refusal || !straight_wall_for_edit(model, e.id))
      refusal = std::string(tr("Стена закреплена (PN) или ограничена проёмами."));
    wall_length_editor(row.caption, row.tooltip, !refusal.has_value(),
                       {refusal, length_display_text(unit, length), e.id, unit, line,
                        context && context->top_level.has_value()},
                       c.edit_state);
    return;
  }
  // Any nonzero integer reads as checked; a value that is not an integer reads as unchecked.
  if (row.kind == ParamValueKind::YesNo) {
    const auto* i = std::get_if<ParamValue::Int>(&row.value.value);
    yes_no_editor(row.caption, row.read_only, row.tooltip, e.id, row.id, i && i->value != 0,
                  c.edit_state);
    return;
  }
  if (const auto options = enum_param_options(row.id); !options.empty()) {
    const auto* i = std::get_if<ParamValue::Int>(&row.value.value);
    // A value that is not an integer shows the first option, which exists because the list was
    // just found non-empty.
    std::int64_t current = i ? i->value : options.front().value;
    // A structural usage that cannot be edited reads as non-bearing, the
    // value Revit gives a wall that is not structural.
    if (row.id == kWallStructuralUsageParam && row.read_only) current = 0;
    enum_param_editor(row.caption, row.read_only, row.tooltip, e.id, row.id, current, c.edit_state);
    return;
  }
  if (row.id == kPhaseCreatedParam || row.id == kPhaseDemolishedParam) {
    const std::int64_t phase = phase_value(row.value);
    phase_editor(row.caption, row.read_only, row.tooltip, e.id, row.id, phase,
                 phase_name(model, phase), phases, c.edit_state);
    return;
  }
  // Last resort for rows without a dedicated editor. Ids, areas and volumes are locked whatever
  // the row says, and so are a floor offset or wall constraint that missed its branch above, so
  // those cannot be changed as plain text.
  const bool id_value = std::holds_alternative<ParamValue::Id>(row.value.value);
  const bool read_only =
      row.read_only || row.id == kFloorHeightAboveLevel || id_value ||
      row.kind == ParamValueKind::Area || row.kind == ParamValueKind::Volume ||
      (wall && (row.id == kWallTopOffset || row.id == kWallBaseOffset ||
                row.id == kWallBaseConstraintParam || row.id == kWallHeightTypeParam));
  // Only editable rows get the marker. A wall's two offsets are already read-only here, so naming
  // them matters only for elements that are not walls.
  const bool marker =
      !read_only && (row.user_param || row.id == kCommentsParam || row.id == kMarkParam ||
                     row.id == kWallTopOffset || row.id == kWallBaseOffset);
  param_text_editor(row.caption, read_only, row.tooltip, marker, e.id, row,
                    format_param_value(row.id, row.value, row.kind, model), c.edit_state);
}

void identity_rows(PropertiesPanelContext& c, const Element& e) {
  const Model& model = c.model;
  const std::string category(category_label_for_ifc_class(e.ifc));
  static_value_row(tr("Категория"), tr("Категория Revit"), tr_text(category.c_str()));
  for (const ModelInfoRow& row : model_info_rows(model, e)) {
    if (!row.pin_row) {
      static_value_row(row.label, row.tip, row.value);
      continue;
    }
    property_row(row.label, false, row.tip, false, [&] {
      // The checkbox flips a local copy that is then dropped; only the element's id is recorded,
      // as a request to toggle its pin.
      bool shown = row.pinned;
      if (ImGui::Checkbox("##pinned", &shown)) c.edit_state.pin_toggle = e.id;
    });
  }
}

void single_element_body(PropertiesPanelContext& c, const Element& e) {
  const Model& model = c.model;
  // Computed once and passed both to the parameter collection and to every row, so the rows listed
  // and their refusals rest on the same state.
  const std::optional<WallConstraintContext> context = wall_constraint_context(e, model);
  if (const auto arc = arc_wall_arc(model, e.id)) {
    if (const auto radius = arc_radius_mm(arc->points_mm))
      ImGui::TextUnformatted(
          tr_format("Дуговая стена · R {0}", format_length(model.unit, *radius)).c_str());
  }
  const ParamGroups groups = collect_element_params(e, model, context);
  const auto phases = model_phases(model);
  const bool wall = is_wall(e);
  for (const auto& [group, rows] : groups) {
    // Holds pointers into groups, which must outlive the loop body.
    std::vector<const ParamRow*> shown;
    for (const ParamRow& row : rows)
      if (param_row_matches_filter(c.filter, row.caption, group)) shown.push_back(&row);
    // Placement rows are not matched against the filter, so any filter hides them. They are added
    // only while the loop visits the constraints group, so that group has to be present in the
    // collected ones.
    const bool placement =
        group == kConstraintsGroup && c.filter.empty() && !wall && (e.level || e.insert);
    // Tested before the header is drawn, so a filter leaves no empty sections. Placement rows
    // alone are enough to keep the constraints section.
    if (shown.empty() && !placement) continue;
    // The header returns the state from before a click in this frame, so opening or closing shows
    // on the next one.
    if (!property_section_header(c.sections, param_group_label(group))) continue;
    if (placement) placement_rows(c, e);
    for (const ParamRow* row : shown) element_row(c, e, *row, context, phases);
  }
  if (!c.filter.empty()) return;
  if (property_section_header(c.sections, tr("Сведения модели"))) identity_rows(c, e);
  if (parameter_definitions(model).empty()) {
    ImGui::Dummy({0, 4});
    if (ImGui::Button(std::string(tr("+ Параметры проекта / ADSK…")).c_str()))
      c.add_params_target = true;
    if (ImGui::IsItemHovered())
      ImGui::SetTooltip("%s", std::string(tr("Добавить общие параметры проекта (ADSK_Позиция, "
                                             "ADSK_Этаж, Огнестойкость и др.)"))
                                  .c_str());
  }
}

void multi_body(PropertiesPanelContext& c) {
  const Model& model = c.model;
  // The header call comes last in the condition because it draws: with one category, or a category
  // filter already set, the section must not appear.
  if (c.category_counts.size() >= 2 && !c.category_filter &&
      property_section_header(c.sections, tr("Состав выделения"))) {
    for (const auto& [label, ids] : c.category_counts)
      if (category_count_row(label, tr("Нажмите, чтобы отфильтровать выделение по категории"),
                             ids.size()))
        c.category_pick = label;
  }
  // A reference into the shared cache, and the row pointers below point into it too, so the cache
  // must not be refreshed before the loop ends.
  const CommonParamGroups& common = cached_selection_params(c.shared_rows, c.selection, model);
  const auto phases = model_phases(model);
  for (const auto& [group, rows] : common) {
    std::vector<const CommonParamRow*> shown;
    for (const CommonParamRow& row : rows)
      if (param_row_matches_filter(c.filter, row.caption, group)) shown.push_back(&row);
    if (shown.empty()) continue;
    if (!property_section_header(c.sections, param_group_label(group))) continue;
    for (const CommonParamRow* row : shown)
      multi_param_row(*row, c.selection, phases, model, c.multi_edit_texts, c.edit_state);
  }
  if (!c.filter.empty()) return;
  if (property_section_header(c.sections, tr("Групповые действия"))) {
    // The row gets both the selection size and the pinned count, for example 5 and 2, so it can
    // tell a partly pinned selection from a uniform one.
    std::size_t pinned = 0;
    for (const ElementId id : c.selection) pinned += model.pinned.contains(id) ? 1 : 0;
    // No answer leaves group_pin untouched; false is a real request to unpin, so the optional is
    // tested rather than its value.
    if (const auto pin =
            pin_group_row(tr("Закрепление (PN)"), tr("Закрепить / открепить выбранные элементы"),
                          c.selection.size(), pinned))
      c.group_pin = *pin;
  }
}

void view_body(PropertiesPanelContext& c) {
  const Model& model = c.model;
  const bool is_3d =
      c.view.kind == PaletteViewKind::Default3d || c.view.kind == PaletteViewKind::SavedView3d;
  const bool section = c.view.kind == PaletteViewKind::Section;
  if (property_section_header(c.sections, tr("Графика"))) {
    text_value_row(tr("Масштаб вида"), "1 : 100");
    text_value_row(tr("Уровень детализации"), tr("Средний"));
    // Assigned on each frame the row is drawn, so a frame without a pick stores an empty value.
    if (is_3d || section)
      c.visual_style_change = visual_style_row(tr("Визуальный стиль"), c.visual_style);
    if (toggle_row(tr("Тонкие линии"), c.thin_lines)) c.thin_lines_toggle = true;
  }
  if (is_3d && property_section_header(c.sections, tr("Границы"))) {
    text_value_row(tr("Обрезать вид"), tr("Нет"));
    if (toggle_row(tr("Границы 3D вида"), c.section_box_on)) c.section_box_toggle = true;
    c.projection_change = projection_row(tr("Режим проекции"), c.orthographic);
  }
  // Shares its title with the 3D section above, and open state is keyed by title, so closing one
  // closes the other. The section line is tested here because it is dereferenced below.
  if (section && c.view.section_line && property_section_header(c.sections, tr("Границы"))) {
    text_value_row(tr("Обрезать вид"), tr("Да"));
    text_value_row(tr("Дальний предел"),
                   c.view.far_clip ? tr("Обрезка без линии") : tr("Без обрезки"));
    if (c.view.far_clip) {
      text_value_row(tr("Смещение дальнего предела"), "10000.0");
      const auto& [a, b] = *c.view.section_line;
      char text[64];
      // Feet to whole millimetres, whatever the model's unit: a line from (0,0) to (10,0) reads
      // 3048.
      std::snprintf(text, sizeof text, "%.0f", std::hypot(b[0] - a[0], b[1] - a[1]) * 304.8);
      text_value_row(tr("Длина линии разреза"), text);
    }
  }
  if (property_section_header(c.sections, tr("Идентификация"))) {
    if (model.rvt_version)
      text_value_row(tr("Версия файла"),
                     tr_format("Revit {0} (нативное сохранение)", *model.rvt_version));
    text_value_row(tr("Элементов в модели"), std::to_string(model.elements.size()));
    text_value_row(tr("Стадий проекта"), std::to_string(model_phases(model).size()));
    text_value_row(tr("Параметров проекта"), std::to_string(parameter_definitions(model).size()));
    text_value_row(tr("Скрыто временно"), std::to_string(c.view.hidden_temporarily));
    // Either sign is enough: a revision other than the saved one, or texts the palette found to
    // differ.
    const bool unsaved = model.revision != model.saved_revision || c.state_texts_differ;
    text_value_row(tr("Есть несохранённые изменения"), unsaved ? tr("Да") : tr("Нет"));
  }
}

}  // namespace

void element_properties_ui(PropertiesPanelContext& context) {
  // Zero vertical spacing makes the rows touch, which lets neighbours share one background fill.
  // The matching pop is at the end, so no path may return in between.
  ImGui::PushStyleVar(ImGuiStyleVar_ItemSpacing, {ImGui::GetStyle().ItemSpacing.x, 0});
  if (context.element)
    single_element_body(context, *context.element);
  else if (!context.selection.empty())
    multi_body(context);
  else
    view_body(context);
  ImGui::PopStyleVar();
}

}  // namespace dorvek
