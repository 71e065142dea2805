// The one door through which a journal command changes the model. Every
// check runs before the first change, and the element-level application
// itself changes nothing when it refuses, so a refusal leaves the model,
// the journal and the history as they were.

#include <algorithm>
#include <cmath>
#include <type_traits>
#include <utility>

#include "quelmar/grep_mesh/model_geometry.hpp"
#include "src/i18n/tr.hpp"
#include "src/i18n/unicode_text.hpp"
#include "src/model/catalogue_info.hpp"
#include "src/model/curtain_walls.hpp"
#include "src/model/edits/catalog_meshes.hpp"
#include "src/model/edits/custom_element_edit.hpp"
#include "src/model/edits/document_whole.hpp"
#include "src/model/edits/element_edit.hpp"
#include "src/model/edits/journal_undo.hpp"
#include "src/model/edits/model_edit_services.hpp"
#include "src/model/edits/model_history.hpp"
#include "src/model/edits/param_value_rules.hpp"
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
  if (auto whole = hold_document_whole(model); !whole) return whole;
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
    const quelmar::ElementInfo* info = catalogue_info(model, id);
    known = info != nullptr && info->pinned.has_value();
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
  std::array<std::string, 3> texts{sheet.number, sheet.name, sheet.drawn_by};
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
  if (auto refused = param_value_refusal(model, c)) return refused;
  return project_info_edit_refusal(model, c);
}

// Step 10: deleting a face dimension or a native plan dimension.
std::optional<Result> delete_annotation(Model& model, ElementId id) {
  for (std::size_t i = 0; i < model.face_dims.size(); ++i)
    if (model.face_dims[i].id == id) {
      if (auto whole = hold_document_whole(model); !whole) return whole;
      history::FaceDimensionChanged step{model.face_dims[i], i, false};
      model.face_dims.erase(model.face_dims.begin() + static_cast<std::ptrdiff_t>(i));
      model.push_undo_step(UndoStep{std::move(step)});
      return Result{};
    }
  for (NativePlanDimension& dim : model.native_dims)
    if (dim.element == id) {
      if (dim.deleted || !(model.rvt_version == 2023u || model.rvt_version == 2026u))
        return refuse("Этот размер недоступен для удаления.");
      if (auto whole = hold_document_whole(model); !whole) return whole;
      // A dimension string of several segments is one element: all of it goes.
      for (NativePlanDimension& segment : model.native_dims)
        if (segment.element == id) segment.deleted = true;
      // Deleting keeps what was undone: only the redo side of steps goes.
      model.history->undo.push_back(UndoStep{history::NativeDimensionDeleted{id}});
      model.history->clear_redo();
      ++model.revision;
      return Result{};
    }
  return std::nullopt;
}

bool same_point(const edit::Point& a, const Point3d& b) {
  return a[0] == b[0] && a[1] == b[1] && a[2] == b[2];
}

// Step 12: what each wall command needs of its wall.
std::optional<Result> check_wall_delete(const Model& model, ElementId id) {
  if (const quelmar::ElementInfo* info = catalogue_info(model, id);
      info != nullptr && info->native_wall_has_cutout)
    return refuse(
        "Стена с нативным проёмом требует удаления связанных элементов. Стена "
        "сохранена.");
  return std::nullopt;
}

std::optional<Result> check_wall_base_offset(const Model& model, const edit::SetWallBaseOffset& c) {
  const Element* wall = model.element(c.element);
  if (wall == nullptr) return refuse("Стена отсутствует в проекте.");
  auto base = confirm_wall_base_elevation(model, *wall);
  if (!base) return std::unexpected(base.error());
  const WallLine& line = *wall->wall_line;
  if (c.p1[0] != line.start[0] || c.p1[1] != line.start[1] || c.p2[0] != line.end[0] ||
      c.p2[1] != line.end[1] || c.p1[2] != c.p2[2])
    return refuse("Смещение основания должно сохранять ось стены в плане.");
  if (auto ok = wall_for_base_offset_edit(model, c.element); !ok)
    return std::unexpected(ok.error());
  if (c.p1[2] == *base) return Result{};
  return std::nullopt;
}

std::optional<Result> check_wall_base_constraint(const Model& model,
                                                 const edit::SetWallBaseConstraint& c) {
  auto axis = wall_axis_at_base(model, c.element);
  if (!axis) return std::unexpected(axis.error());
  if (!same_point(c.p1, axis->first) || !same_point(c.p2, axis->second))
    return refuse("Смена уровня основания должна сохранять положение стены.");
  if (auto ok = straight_wall_for_edit(model, c.element); !ok) return std::unexpected(ok.error());
  if (model.element(c.element)->level == c.base_level) return Result{};
  return std::nullopt;
}

std::optional<Result> check_wall_top_constraint(const Model& model,
                                                const edit::SetWallTopConstraint& c) {
  auto axis = wall_axis_at_base(model, c.element);
  if (!axis) return std::unexpected(axis.error());
  if (!same_point(c.p1, axis->first) || !same_point(c.p2, axis->second))
    return refuse("Изменение верхней привязки должно сохранять ось и основание стены.");
  if (auto ok = straight_wall_for_edit(model, c.element); !ok) return std::unexpected(ok.error());
  if (!std::isfinite(c.offset)) return refuse("Смещение сверху должно быть конечным числом.");
  if (c.offset != 0 && !c.top_level)
    return refuse("Для свободного верха смещение должно быть нулевым.");
  const Element& wall = *model.element(c.element);
  if (wall_top_level_id(wall) == c.top_level && wall_top_offset(wall) == c.offset) return Result{};
  return std::nullopt;
}

std::optional<Result> refuse_document_level(ElementId level) {
  if (level >= 0) return std::nullopt;
  return refuse(
      "Для зависимости стены выберите нативный уровень Revit. Высоту относительно "
      "уровня DOR.VEK можно задать смещением.");
}

// Commands that move or remove their element: refused for a pinned element
// and for a member of a model group.
template <class C>
constexpr bool kMovesOrRemoves =
    std::is_same_v<C, edit::Move> || std::is_same_v<C, edit::Rotate> ||
    std::is_same_v<C, edit::Place> || std::is_same_v<C, edit::Delete> ||
    std::is_same_v<C, edit::ModifyWall> || std::is_same_v<C, edit::SetWallBaseOffset> ||
    std::is_same_v<C, edit::SetWallBaseConstraint> || std::is_same_v<C, edit::SetWallTopConstraint>;

// Steps 1 to 12, one handler per kind of command, each in the order the
// checks must run: a result ends the operation (a refusal, or a change the
// check made itself, such as a working level renamed or a dimension
// deleted); none goes on to the save rules and the application.
struct CommandChecks {
  Model& model;
  const EditCommand& command;

  std::optional<Result> operator()(const edit::SetPinned& c) const {
    if (auto done = grid_lock()) return done;
    return set_pinned(model, c);
  }
  std::optional<Result> operator()(const edit::SetSheetProperties& c) const {
    if (auto done = grid_lock()) return done;
    return set_sheet_properties(model, c);
  }
  std::optional<Result> operator()(const edit::MoveSheetViewport& c) const {
    if (auto done = grid_lock()) return done;
    return move_sheet_viewport(model, c);
  }
  std::optional<Result> operator()(const edit::Rename& c) const {
    if (auto done = rename_level(model, c)) return done;
    if (auto done = grid_lock()) return done;
    if (auto done = custom_element()) return done;
    return plain_wall();
  }
  std::optional<Result> operator()(const edit::SetParam& c) const {
    if (auto done = grid_lock()) return done;
    if (auto refused = check_set_param(model, c)) return std::unexpected(*refused);
    if (auto done = custom_element()) return done;
    return plain_wall();
  }
  std::optional<Result> operator()(const edit::ChangeType& c) const {
    if (auto done = grid_lock()) return done;
    if (const Element* e = model.element(c.element); e && e->ifc.starts_with("IFCWALL"))
      return refuse("Смена типа существующей стены требует перестроения её слоёв и примыканий.");
    if (auto done = custom_element()) return done;
    // An element the editor made has no type in the document: the journal
    // would carry a change the regeneration and the save cannot apply.
    if (is_authored_element_id(c.element))
      return refuse("Смена типа доступна для свободно размещаемых экземпляров Revit.");
    return plain_wall();
  }
  std::optional<Result> operator()(const edit::Delete& c) const {
    if (auto done = grid_lock()) return done;
    if (auto done = pinned_or_grouped(c.element)) return done;
    if (auto done = curtain_wall(c.element)) return done;
    if (auto done = delete_annotation(model, c.element)) return done;
    if (auto done = custom_element()) return done;
    return check_wall_delete(model, c.element);
  }
  std::optional<Result> operator()(const edit::SetWallBaseOffset& c) const {
    if (auto done = grid_lock()) return done;
    if (auto done = pinned_or_grouped(c.element)) return done;
    if (auto done = custom_element()) return done;
    return check_wall_base_offset(model, c);
  }
  std::optional<Result> operator()(const edit::SetWallBaseConstraint& c) const {
    if (auto done = refuse_document_level(c.base_level)) return done;
    if (auto done = grid_lock()) return done;
    if (auto done = pinned_or_grouped(c.element)) return done;
    if (auto done = custom_element()) return done;
    return check_wall_base_constraint(model, c);
  }
  std::optional<Result> operator()(const edit::SetWallTopConstraint& c) const {
    if (c.top_level)
      if (auto done = refuse_document_level(*c.top_level)) return done;
    if (auto done = grid_lock()) return done;
    if (auto done = pinned_or_grouped(c.element)) return done;
    if (auto done = custom_element()) return done;
    return check_wall_top_constraint(model, c);
  }
  // Move, rotate, place, copy, the wall's line and the wall copy.
  template <class C>
  std::optional<Result> operator()(const C& c) const {
    if (auto done = grid_lock()) return done;
    if constexpr (kMovesOrRemoves<C>)
      if (auto done = pinned_or_grouped(c.element)) return done;
    if constexpr (std::is_same_v<C, edit::Move> || std::is_same_v<C, edit::Rotate>)
      if (auto done = curtain_wall(c.element)) return done;
    if (auto done = custom_element()) return done;
    return plain_wall();
  }

 private:
  std::optional<Result> grid_lock() const {
    if (auto refused = check_command_against_locks(model, command))
      return std::unexpected(*refused);
    return std::nullopt;
  }
  std::optional<Result> pinned_or_grouped(ElementId id) const {
    if (model.pinned.contains(id)) return refuse("Элемент закреплён (PN).");
    // A member moved or removed on its own leaves its group's other copies
    // and its definition disagreeing: Revit changes members through the group.
    if (model.is_group_member(id))
      return refuse("Элемент входит в группу: его меняют через редактирование группы.");
    return std::nullopt;
  }
  // A curtain wall's panels and mullions are records of their own that
  // stand where the wall puts them: the wall moved or deleted alone would
  // leave them behind in the saved file.
  std::optional<Result> curtain_wall(ElementId id) const {
    if (model.catalog.geometry && hosts_curtain_members(*model.catalog.geometry, id))
      return refuse(
          "Навесная стена не перемещается и не удаляется отдельно от своих панелей и импостов.");
    return std::nullopt;
  }
  std::optional<Result> custom_element() const { return apply_custom_element_edit(model, command); }
  std::optional<Result> plain_wall() const {
    if (auto refused = check_plain_wall_command(model, command)) return std::unexpected(*refused);
    return std::nullopt;
  }
};

// What the application (step 13) needs to know of a command's kind to tell
// whether it changed anything.
struct CommandEffect {
  bool makes_copy = false;    // a copy is a change even when the source stays
  bool journal_only = false;  // the change is the journal entry itself
  bool wall_line = false;     // compared by line, level and parameters
  const edit::SetParam* param = nullptr;
  const edit::Rename* rename = nullptr;
};

struct CommandEffects {
  CommandEffect operator()(const edit::Copy&) const { return {.makes_copy = true}; }
  CommandEffect operator()(const edit::CopyWall&) const { return {.makes_copy = true}; }
  CommandEffect operator()(const edit::SetPinned&) const { return {.journal_only = true}; }
  CommandEffect operator()(const edit::SetSheetProperties&) const { return {.journal_only = true}; }
  CommandEffect operator()(const edit::MoveSheetViewport&) const { return {.journal_only = true}; }
  CommandEffect operator()(const edit::Rename& c) const {
    return {.journal_only = true, .rename = &c};
  }
  CommandEffect operator()(const edit::ModifyWall&) const { return {.wall_line = true}; }
  CommandEffect operator()(const edit::SetParam& c) const { return {.param = &c}; }
  template <class C>
  CommandEffect operator()(const C&) const {
    return {};
  }
};

// Whether the element-level application changed what the command is
// about. Rebuilt walls always get a new mesh, so a wall counts as changed
// only when its line, level or parameters did.
bool changed(const CommandEffect& kind, const Element* before, const Element* after) {
  if ((before == nullptr) != (after == nullptr)) return true;
  if (before == nullptr) return false;
  if (kind.wall_line)
    return before->wall_line != after->wall_line || before->level != after->level ||
           before->params != after->params;
  return !(*before == *after);
}

}  // namespace

std::expected<void, std::string> Model::apply_edit(EditCommand command) {
  // 1 to 12: checks, by the kind of command.
  if (auto done = std::visit(CommandChecks{*this, command}, command)) return *done;
  const ElementId id = command_element(command);
  // Before the save rules, which judge held bytes only.
  if (auto whole = hold_document_whole(*this); !whole) return whole;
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
  const CommandEffect kind = std::visit(CommandEffects{}, command);
  const std::optional<ParamValue> override_before = [&]() -> std::optional<ParamValue> {
    if (kind.param)
      if (const auto o = param_overrides.find({id, kind.param->param}); o != param_overrides.end())
        return o->second;
    return std::nullopt;
  }();
  ElementId counter = next_temp;
  if (auto done = rebuild_straight_wall(*this, elements, command, counter); !done) {
    truncate_catalog_meshes(*this, std::max(meshes_before, boxes_before));
    return done;
  }
  const auto after = elements.find(id);
  bool effect = kind.makes_copy || kind.journal_only ||
                changed(kind, before ? &*before : nullptr,
                        after == elements.end() ? nullptr : &after->second);
  if (kind.param && !before) {
    const auto o = param_overrides.find({id, kind.param->param});
    effect = o != param_overrides.end() && (!override_before || !(o->second == *override_before));
  }
  if (kind.rename) effect = name_of(id) != kind.rename->name;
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
  if (auto* step = std::get_if<history::JournalEdit>(&history->undo.back().kind))
    step->before = std::move(undo);
  return {};
}

}  // namespace dorvek
