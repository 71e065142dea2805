// The one door through which a journal command changes the model. Every
// check runs before the first change, and the element-level application
// itself changes nothing when it refuses, so a refusal leaves the model,
// the journal and the history as they were.

#include <algorithm>
#include <cmath>
#include <utility>

#include "quelmar/grep_mesh/model_geometry.hpp"
#include "src/i18n/tr.hpp"
#include "src/i18n/unicode_text.hpp"
#include "src/model/edits/catalog_meshes.hpp"
#include "src/model/edits/custom_element_edit.hpp"
#include "src/model/edits/element_edit.hpp"
#include "src/model/edits/journal_undo.hpp"
#include "src/model/edits/model_edit_services.hpp"
#include "src/model/edits/project_info_edit.hpp"
#include "src/model/edits/save_rules.hpp"
#include "src/model/model_levels.hpp"

namespace dorvek {
namespace {

using Result = std::expected<void, std::string>;

std::unexpected<std::string> refuse(std::string_view text) {
  return std::unexpected(std::string(tr(text)));
}

constexpr std::int64_t kRoomBoundingParam = -1007;  // WALL_ATTR_ROOM_BOUNDING

const std::string* class_of(const Model& model, ElementId id) {
  if (!model.catalog.geometry) return nullptr;
  const auto it = model.catalog.geometry->classes.find(id);
  return it == model.catalog.geometry->classes.end() ? nullptr : &it->second;
}

// Step 1: a level's name. A working level is renamed here as a step of its
// own (the document knows nothing of it); a native level goes on.
std::optional<Result> rename_level(Model& model, const edit::Rename& rename) {
  const Level* level = nullptr;
  for (const Level& l : model.levels)
    if (l.id == rename.element) level = &l;
  if (level == nullptr) return std::nullopt;
  if (auto refused = check_level_name(model.levels, level->id, rename.name))
    return std::unexpected(*refused);
  if (level->id >= 0) return std::nullopt;
  const std::string name(trim_unicode_whitespace(rename.name));
  if (name == level->name) return Result{};
  for (Level& l : model.levels)
    if (l.id == rename.element) {
      history::LevelRenamed step{l.id, l.name, name};
      l.name = name;
      model.push_undo_step(UndoStep{std::move(step)});
      return Result{};
    }
  return refuse("Рабочий уровень DOR.VEK отсутствует.");
}

std::optional<Result> set_pinned(Model& model, const edit::SetPinned& pin) {
  const ElementId id = pin.element;
  bool known = !is_authored_element_id(id) && model.elements.contains(id);
  if (known && id >= 1) {
    const auto* geometry = model.catalog.geometry.get();
    const auto info = geometry ? geometry->infos.find(id) : decltype(geometry->infos.end()){};
    known = geometry && info != geometry->infos.end() && info->second.pinned.has_value();
  }
  if (!known) return refuse("Для элемента не найдено нативное поле закрепления.");
  if (model.pinned.contains(id) == pin.pinned) return Result{};
  return std::nullopt;  // journalled below; the pin set changes with it
}

std::string lower_trimmed(std::string_view text) {
  return to_lower_unicode(trim_unicode_whitespace(text));
}

// The texts a sheet shows now: the newest journalled change, else its own.
std::array<std::string, 3> current_sheet_texts(const Model& model, const NativeSheet& sheet) {
  std::array<std::string, 3> texts{sheet.number, sheet.name, ""};
  for (const EditCommand& command : model.journal)
    if (const auto* c = std::get_if<edit::SetSheetProperties>(&command);
        c && c->element == sheet.id)
      texts = {c->number, c->name, c->drawn_by};
  return texts;
}

std::optional<Result> set_sheet_properties(const Model& model, const edit::SetSheetProperties& c) {
  if (trim_unicode_whitespace(c.number).empty()) return refuse("Введите номер листа.");
  const auto sheet = model.native_sheets.find(c.element);
  if (sheet == model.native_sheets.end()) return refuse("Лист Revit не найден.");
  if (!sheet->second.layout_resolved)
    return refuse("У листа не удалось проверить связь с чертежом и видами.");
  const std::string number = lower_trimmed(c.number);
  for (const auto& [id, other] : model.native_sheets)
    if (id != c.element && other.collection == sheet->second.collection &&
        lower_trimmed(current_sheet_texts(model, other)[0]) == number)
      return refuse("Такой номер листа уже используется.");
  const auto texts = current_sheet_texts(model, sheet->second);
  if (texts == std::array<std::string, 3>{c.number, c.name, c.drawn_by}) return Result{};
  return std::nullopt;
}

std::optional<Result> move_sheet_viewport(const Model& model, const edit::MoveSheetViewport& c) {
  if (!std::isfinite(c.offset[0]) || !std::isfinite(c.offset[1]))
    return refuse("Положение вида на листе должно быть конечным.");
  const auto sheet = model.native_sheets.find(c.sheet);
  if (sheet == model.native_sheets.end() || !sheet->second.layout_resolved)
    return refuse("Связи листа не подтверждены.");
  const auto placed = model.placed_view_position(c.sheet, c.element);
  if (!placed) return refuse("Вид не размещён на этом листе.");
  if (placed->label_position && (*placed->label_position)[0] == c.offset[0] &&
      (*placed->label_position)[1] == c.offset[1])
    return Result{};
  return std::nullopt;
}

bool refused_when_pinned(const EditCommand& command) {
  return std::holds_alternative<edit::Move>(command) ||
         std::holds_alternative<edit::Rotate>(command) ||
         std::holds_alternative<edit::Place>(command) ||
         std::holds_alternative<edit::Delete>(command) ||
         std::holds_alternative<edit::ModifyWall>(command) ||
         std::holds_alternative<edit::SetWallBaseOffset>(command) ||
         std::holds_alternative<edit::SetWallBaseConstraint>(command) ||
         std::holds_alternative<edit::SetWallTopConstraint>(command);
}

std::optional<std::string> check_set_param(const Model& model, const edit::SetParam& c) {
  if (param_requires_rebuild(model, c.element, c.param))
    return std::string(tr("Этот параметр требует перестроения геометрии и зависимостей элемента."));
  if (c.param == kRoomBoundingParam) {
    const std::string* cls = class_of(model, c.element);
    if (cls && (*cls == "Roof" || *cls == "Floor")) {
      const auto* value = std::get_if<std::int64_t>(&c.value);
      const Element* element = model.element(c.element);
      const bool carried =
          element && std::any_of(element->params.begin(), element->params.end(),
                                 [&](const auto& p) { return p.first == c.param; });
      if (value == nullptr || (*value != 0 && *value != 1) || !carried)
        return std::string(
            tr("Для границы помещения нужен подтверждённый параметр Revit и "
               "значение «Да» или «Нет»."));
    }
  }
  if (!std::holds_alternative<std::string>(c.value)) {
    const double v = std::holds_alternative<double>(c.value) ? std::get<double>(c.value) : 0.0;
    if (!std::isfinite(v))
      return std::string(tr("Значение параметра должно быть конечным числом."));
  }
  return project_info_edit_refusal(model, c);
}

// Step 10: deleting a face dimension or a native plan dimension.
std::optional<Result> delete_annotation(Model& model, ElementId id) {
  for (std::size_t i = 0; i < model.face_dims.size(); ++i)
    if (model.face_dims[i].id == id) {
      history::FaceDimensionChanged step{model.face_dims[i], i, false};
      model.face_dims.erase(model.face_dims.begin() + static_cast<std::ptrdiff_t>(i));
      model.push_undo_step(UndoStep{std::move(step)});
      return Result{};
    }
  for (NativePlanDimension& dim : model.native_dims)
    if (dim.element == id) {
      if (dim.deleted || !(model.rvt_version == 2023u || model.rvt_version == 2026u))
        return refuse("Этот размер недоступен для удаления.");
      // A dimension string of several segments is one element: all of it goes.
      for (NativePlanDimension& segment : model.native_dims)
        if (segment.element == id) segment.deleted = true;
      // Deleting keeps what was undone: only the redo side of steps goes.
      model.undo_stack.push_back(UndoStep{history::NativeDimensionDeleted{id}});
      model.redo_stack.clear();
      ++model.revision;
      return Result{};
    }
  return std::nullopt;
}

bool same_point(const edit::Point& a, const Point3d& b) {
  return a[0] == b[0] && a[1] == b[1] && a[2] == b[2];
}

// Step 12: what each wall command needs of its wall.
std::optional<Result> check_wall_command(const Model& model, const EditCommand& command) {
  const ElementId id = command_element(command);
  if (std::holds_alternative<edit::Delete>(command)) {
    if (model.catalog.geometry)
      if (const auto info = model.catalog.geometry->infos.find(id);
          info != model.catalog.geometry->infos.end() && info->second.native_wall_has_cutout)
        return refuse(
            "Стена с нативным проёмом требует удаления связанных элементов. Стена "
            "сохранена.");
    return std::nullopt;
  }
  if (const auto* c = std::get_if<edit::SetWallBaseOffset>(&command)) {
    const Element* wall = model.element(id);
    if (wall == nullptr) return refuse("Стена отсутствует в проекте.");
    auto base = confirm_wall_base_elevation(model, *wall);
    if (!base) return std::unexpected(base.error());
    const WallLine& line = *wall->wall_line;
    if (c->p1[0] != line.start[0] || c->p1[1] != line.start[1] || c->p2[0] != line.end[0] ||
        c->p2[1] != line.end[1] || c->p1[2] != c->p2[2])
      return refuse("Смещение основания должно сохранять ось стены в плане.");
    if (auto ok = wall_for_base_offset_edit(model, id); !ok) return std::unexpected(ok.error());
    if (c->p1[2] == *base) return Result{};
    return std::nullopt;
  }
  if (const auto* c = std::get_if<edit::SetWallBaseConstraint>(&command)) {
    auto axis = wall_axis_at_base(model, id);
    if (!axis) return std::unexpected(axis.error());
    if (!same_point(c->p1, axis->first) || !same_point(c->p2, axis->second))
      return refuse("Смена уровня основания должна сохранять положение стены.");
    if (auto ok = straight_wall_for_edit(model, id); !ok) return std::unexpected(ok.error());
    if (model.element(id)->level == c->base_level) return Result{};
    return std::nullopt;
  }
  if (const auto* c = std::get_if<edit::SetWallTopConstraint>(&command)) {
    auto axis = wall_axis_at_base(model, id);
    if (!axis) return std::unexpected(axis.error());
    if (!same_point(c->p1, axis->first) || !same_point(c->p2, axis->second))
      return refuse("Изменение верхней привязки должно сохранять ось и основание стены.");
    if (auto ok = straight_wall_for_edit(model, id); !ok) return std::unexpected(ok.error());
    if (!std::isfinite(c->offset)) return refuse("Смещение сверху должно быть конечным числом.");
    if (c->offset != 0 && !c->top_level)
      return refuse("Для свободного верха смещение должно быть нулевым.");
    const Element& wall = *model.element(id);
    if (wall_top_level_id(wall) == c->top_level && wall_top_offset(wall) == c->offset)
      return Result{};
    return std::nullopt;
  }
  if (auto refused = check_plain_wall_command(model, command)) return std::unexpected(*refused);
  return std::nullopt;
}

// Whether the element-level application changed what the command is
// about. Rebuilt walls always get a new mesh, so a wall counts as changed
// only when its line, level or parameters did.
bool changed(const EditCommand& command, const Element* before, const Element* after) {
  if ((before == nullptr) != (after == nullptr)) return true;
  if (before == nullptr) return false;
  if (std::holds_alternative<edit::ModifyWall>(command))
    return before->wall_line != after->wall_line || before->level != after->level ||
           before->params != after->params;
  return !(*before == *after);
}

}  // namespace

std::expected<void, std::string> Model::apply_edit(EditCommand command) {
  // 1 to 12: checks. Those that end the operation with a change of their
  // own (a working level renamed, a dimension deleted) do it last.
  if (const auto* rename = std::get_if<edit::Rename>(&command))
    if (auto done = rename_level(*this, *rename)) return *done;
  if (const auto* c = std::get_if<edit::SetWallBaseConstraint>(&command); c && c->base_level < 0)
    return refuse(
        "Для зависимости стены выберите нативный уровень Revit. Высоту относительно "
        "уровня DOR.VEK можно задать смещением.");
  if (const auto* c = std::get_if<edit::SetWallTopConstraint>(&command);
      c && c->top_level && *c->top_level < 0)
    return refuse(
        "Для зависимости стены выберите нативный уровень Revit. Высоту относительно "
        "уровня DOR.VEK можно задать смещением.");
  if (auto refused = check_wall_grid_lock(*this, command)) return std::unexpected(*refused);
  const ElementId id = command_element(command);
  if (const auto* c = std::get_if<edit::SetPinned>(&command)) {
    if (auto done = set_pinned(*this, *c)) return *done;
  } else if (const auto* c = std::get_if<edit::SetSheetProperties>(&command)) {
    if (auto done = set_sheet_properties(*this, *c)) return *done;
  } else if (const auto* c = std::get_if<edit::MoveSheetViewport>(&command)) {
    if (auto done = move_sheet_viewport(*this, *c)) return *done;
  } else {
    if (pinned.contains(id) && refused_when_pinned(command))
      return refuse("Элемент закреплён (PN).");
    // A member moved or removed on its own leaves its group's other copies
    // and its definition disagreeing: Revit changes members through the group.
    if (refused_when_pinned(command) && is_group_member(id))
      return refuse("Элемент входит в группу: его меняют через редактирование группы.");
    if (const auto* c = std::get_if<edit::SetParam>(&command))
      if (auto refused = check_set_param(*this, *c)) return std::unexpected(*refused);
    if (std::holds_alternative<edit::ChangeType>(command))
      if (const Element* e = element(id); e && e->ifc.starts_with("IFCWALL"))
        return refuse("Смена типа существующей стены требует перестроения её слоёв и примыканий.");
    if (std::holds_alternative<edit::Delete>(command))
      if (auto done = delete_annotation(*this, id)) return *done;
    if (auto handled = apply_custom_element_edit(*this, command)) return *handled;
    // An element the editor made has no type in the document: the journal
    // would carry a change the regeneration and the save cannot apply.
    if (is_authored_element_id(id) && std::holds_alternative<edit::ChangeType>(command))
      return refuse("Смена типа доступна для свободно размещаемых экземпляров Revit.");
    if (auto done = check_wall_command(*this, command)) return *done;
  }
  // The save's own rules, last: what the edit would be refused with at
  // saving is refused now, with the same reason.
  if (auto refused = save_refusal(*this, command)) return std::unexpected(std::move(*refused));

  // 13: the element-level application, on the model's own map; it leaves
  // the map as it was when it refuses, and the meshes it appended are cut
  // back here.
  const std::uint64_t meshes_before = catalog_mesh_count(*this);
  const std::uint64_t boxes_before = mesh_boxes ? mesh_boxes->size() : 0;
  const auto it = elements.find(id);
  const std::optional<Element> before =
      it == elements.end() ? std::nullopt : std::optional<Element>(it->second);
  const std::optional<ParamValue> override_before = [&]() -> std::optional<ParamValue> {
    if (const auto* c = std::get_if<edit::SetParam>(&command))
      if (const auto o = param_overrides.find({id, c->param}); o != param_overrides.end())
        return o->second;
    return std::nullopt;
  }();
  ElementId counter = next_temp;
  if (auto done = rebuild_straight_wall(*this, elements, command, counter); !done) {
    truncate_catalog_meshes(*this, std::max(meshes_before, boxes_before));
    return done;
  }
  const bool makes_copy = std::holds_alternative<edit::Copy>(command) ||
                          std::holds_alternative<edit::CopyWall>(command);
  const auto after = elements.find(id);
  const bool journal_only = std::holds_alternative<edit::SetPinned>(command) ||
                            std::holds_alternative<edit::SetSheetProperties>(command) ||
                            std::holds_alternative<edit::MoveSheetViewport>(command) ||
                            std::holds_alternative<edit::Rename>(command);
  bool effect = makes_copy || journal_only ||
                changed(command, before ? &*before : nullptr,
                        after == elements.end() ? nullptr : &after->second);
  if (const auto* c = std::get_if<edit::SetParam>(&command); c && !before) {
    const auto o = param_overrides.find({id, c->param});
    effect = o != param_overrides.end() && (!override_before || !(o->second == *override_before));
  }
  if (const auto* c = std::get_if<edit::Rename>(&command)) effect = name_of(id) != c->name;
  if (!effect) {
    // Nothing changed: no journal entry. A wall rebuilt onto the same line
    // goes back to the geometry it had.
    if (before && after != elements.end()) after->second = *before;
    truncate_catalog_meshes(*this, meshes_before);
    return {};
  }
  auto undo = capture_journal_undo(*this, command, before, meshes_before, override_before);
  next_temp = counter;

  // 14: follow-ups, then the journal.
  apply_journal_follow_ups(*this, command);
  record_edit(std::move(command));
  if (auto* step = std::get_if<history::JournalEdit>(&undo_stack.back().kind))
    step->before = std::move(undo);
  return {};
}

}  // namespace dorvek
