#include "src/app/properties/palette_edits.hpp"

#include <span>
#include <utility>

#include "src/app/properties/element_params.hpp"
#include "src/i18n/tr.hpp"
#include "src/model/edits/model_edit_services.hpp"
#include "src/model/edits/model_history.hpp"
#include "src/model/edits/type_change.hpp"
#include "src/model/ifc_category/ifc_category_label.hpp"

namespace dorvek {
namespace {

edit::Point point(const Point3d& p) { return {p[0], p[1], p[2]}; }

const Level* level_by_id(const Model& model, ElementId id) {
  for (const Level& level : model.levels)
    if (level.id == id) return &level;
  return nullptr;
}

// Applies one edit; its refusal, if any.
std::optional<std::string> apply(Model& model, EditCommand command, bool& changed) {
  if (auto done = model.apply_edit(std::move(command)); !done) return done.error();
  changed = true;
  return std::nullopt;
}

// Pins or unpins every id, one edit each, folded into one undo step; the
// text of the action: the label and the number of undo steps it added, and
// how many were refused when any was.
std::string set_elements_pinned(Model& model, std::span<const ElementId> ids, bool pinned,
                                bool& changed) {
  const std::uint64_t height = model.history->undo.size();
  std::size_t refused = 0;
  for (const ElementId id : ids)
    if (apply(model, edit::SetPinned{id, pinned}, changed)) ++refused;
  const std::uint64_t added = model.history->undo.size() - height;
  model.group_steps_since(height);
  const std::string label(pinned ? tr("Закреплено") : tr("Откреплено"));
  if (refused == 0) return label + ": " + std::to_string(added);
  return tr_format("{0}: {1}. Нет нативного закрепления: {2}.", label, added, refused);
}

// The wall's axis at its base, or why its constraints cannot change.
std::expected<std::pair<Point3d, Point3d>, std::string> constraint_line(const Model& model,
                                                                        ElementId wall) {
  const Element* element = model.element(wall);
  if (!element) return std::unexpected(std::string(tr("Стена отсутствует в проекте.")));
  if (auto refusal = wall_edit_refusal(model, *element)) return std::unexpected(*refusal);
  return wall_axis_at_base(model, wall);
}

std::optional<std::string> apply_queued_edits(Model& model, std::vector<EditCommand> edits,
                                              std::size_t selection_size, bool& changed) {
  if (edits.size() == 1) return apply(model, std::move(edits.front()), changed);
  if (edits.empty()) return std::nullopt;
  const std::uint64_t height = model.history->undo.size();
  std::size_t refused = 0;
  for (EditCommand& command : edits)
    if (apply(model, std::move(command), changed)) ++refused;
  model.group_steps_since(height);
  return refused == 0 ? tr_format("Параметр обновлён для {0} элементов.", selection_size)
                      : tr_format("Обновлено частично (отклонено: {0}).", refused);
}

// Steps 4 to 10 of the palette's edits: lengths, constraints and pins.
void apply_model_edits(Model& model, const PaletteModelEdits& edits, std::string& status,
                       bool& changed) {
  // 4. Floor offset: the floor moves with its new height above the level.
  if (const auto& pending =
          edits.pending_lengths[static_cast<std::size_t>(LengthKey::FloorOffset)]) {
    if (auto done = model.set_floor_level_offset(pending->element, pending->feet); !done) {
      status = tr_format("Смещение перекрытия не изменено: {0}", done.error());
    } else {
      changed = true;
      status = tr("Смещение перекрытия изменено. Сохраните модель, чтобы записать правку в RVT.");
    }
  }
  // 5. Base offset: the wall keeps its plan axis and stands on level + offset.
  if (const auto& pending =
          edits.pending_lengths[static_cast<std::size_t>(LengthKey::WallBaseOffset)]) {
    const Element* wall = model.element(pending->element);
    const Level* level = wall && wall->level ? level_by_id(model, *wall->level) : nullptr;
    auto line = constraint_line(model, pending->element);
    if (!level) {
      status = tr("Не найден уровень основания стены.");
    } else if (!line) {
      status = line.error();
    } else {
      const double z = level->elevation + pending->feet;
      edit::Point p1 = point(line->first), p2 = point(line->second);
      p1[2] = p2[2] = z;
      if (auto refused = apply(model, edit::SetWallBaseOffset{pending->element, p1, p2}, changed))
        status = *refused;
      else
        status = tr("Смещение стены снизу изменено. Ctrl+S запишет его в RVT.");
    }
  }
  // 6. Unconnected height: the same axis, a new height.
  if (const auto& pending =
          edits.pending_lengths[static_cast<std::size_t>(LengthKey::WallHeight)]) {
    const Element* wall = model.element(pending->element);
    if (!wall || !wall->wall_line) {
      status = tr("Стена отсутствует в проекте.");
    } else if (wall_top_level_id(*wall, model)) {
      status = tr("Высоту стены задаёт верхний уровень.");
    } else {
      const WallLine line = *wall->wall_line;
      if (auto refused = apply(
              model,
              edit::ModifyWall{pending->element, point(line.start), point(line.end), pending->feet},
              changed))
        status = *refused;
      else
        status = tr("Высота стены изменена. Ctrl+S запишет её в RVT.");
    }
  }
  // 7. Wall length.
  if (edits.pending_wall_length) {
    const WallLengthChange& w = *edits.pending_wall_length;
    if (auto refused = apply(model, edit::ModifyWall{w.element, w.start, w.end, w.height}, changed))
      status = *refused;
    else
      status = tr("Длина стены изменена. Ctrl+S запишет правку в RVT.");
  }
  // 8. Base level: the wall stays where it is, its offset follows.
  if (edits.base_level_choice) {
    const auto [wall, level] = *edits.base_level_choice;
    if (auto line = constraint_line(model, wall); !line) {
      status = line.error();
    } else if (auto refused = apply(model,
                                    edit::SetWallBaseConstraint{wall, level, point(line->first),
                                                                point(line->second)},
                                    changed)) {
      status = *refused;
    } else {
      status = tr("Нижний уровень изменён, отметки стены сохранены. Смещение снизу пересчитано.");
    }
  }
  // 9. Top constraint and top offset of the one selected wall.
  const auto& top_offset =
      edits.pending_lengths[static_cast<std::size_t>(LengthKey::WallTopOffset)];
  const Element* single = edits.element ? model.element(*edits.element) : nullptr;
  if (single && (edits.pending_top_level || top_offset)) {
    const Element& wall = *single;
    const std::optional<ElementId> current = wall_top_level_id(wall, model);
    double current_offset = 0;
    if (current)
      for (const auto& [param, value] : wall.params)
        if (param == kWallTopOffset)
          if (const auto* d = std::get_if<ParamValue::Double>(&value.value)) {
            current_offset = d->value;
            break;
          }
    const std::optional<ElementId> top =
        edits.pending_top_level ? edits.pending_top_level->level : current;
    double offset = 0;
    if (current && top) offset = top_offset ? top_offset->feet : current_offset;
    if (auto line = constraint_line(model, wall.id); !line) {
      status = line.error();
    } else if (auto refused = apply(model,
                                    edit::SetWallTopConstraint{wall.id, point(line->first),
                                                               point(line->second), offset, top},
                                    changed)) {
      status = *refused;
    } else {
      status = tr("Верхняя зависимость стены изменена. Ctrl+S запишет её в RVT.");
    }
  }
  // 10. Pin or unpin the one element; the group pin row's action likewise.
  if (edits.pin_toggle) {
    const ElementId id = *edits.pin_toggle;
    const ElementId ids[] = {id};
    status = set_elements_pinned(model, ids, !model.pinned.contains(id), changed);
  }
  if (edits.group_pin)
    status = set_elements_pinned(model, edits.selection, *edits.group_pin, changed);
}

// Moves what changes the model out of the rows' requests.
PaletteModelEdits take_model_edits(PropertiesPanelContext& c) {
  PropertyEditState& e = c.edit_state;
  PaletteModelEdits edits;
  edits.pending_edits = std::exchange(e.pending_edits, {});
  edits.pending_top_level = std::exchange(e.pending_top_level, std::nullopt);
  edits.pending_lengths = std::exchange(e.pending_lengths, {});
  edits.pending_wall_length = std::exchange(e.pending_wall_length, std::nullopt);
  edits.base_level_choice = std::exchange(e.base_level_choice, std::nullopt);
  edits.pin_toggle = std::exchange(e.pin_toggle, std::nullopt);
  edits.group_pin = std::exchange(c.group_pin, std::nullopt);
  if (c.element) edits.element = c.element->id;
  edits.selection.assign(c.selection.begin(), c.selection.end());
  return edits;
}

}  // namespace

void apply_palette_edits(PropertiesPanelContext& c, PaletteState& state, PaletteHost& host) {
  Model& model = *host.model;
  PropertyEditState& e = c.edit_state;
  std::string& status = *host.status;
  bool& changed = host.model_changed;

  // What changes the model, taken from the rows; while the window's save
  // runs it waits for the save, in the order it would have been made.
  PaletteModelEdits edits = take_model_edits(c);
  if (host.held_edits && !edits.empty()) {
    *host.held_edits = std::move(edits);
    edits = {};
  }

  // 1. Queued edits; two or more are one undo step.
  if (auto text = apply_queued_edits(model, std::move(edits.pending_edits), edits.selection.size(),
                                     changed))
    status = std::move(*text);
  // 2. Keep only the picked category in the selection.
  if (c.category_pick) {
    std::erase_if(*host.selection, [&](ElementId id) {
      const Element* element = model.element(id);
      return !element || category_label_for_ifc_class(element->ifc) != *c.category_pick;
    });
    ++*host.selection_revision;
    state.category_filter.reset();
    status = tr_format("В выделении оставлена категория «{0}» ({1} шт.).", *c.category_pick,
                       host.selection->size());
  }
  // 3. An input error of a typed field.
  if (e.message) status = *e.message;
  apply_model_edits(model, edits, status, changed);
  // 11 to 14. The view settings belong to the window.
  host.visual_style_change = c.visual_style_change;
  host.projection_change = c.projection_change;
  host.thin_lines_toggle = c.thin_lines_toggle;
  host.section_box_toggle = c.section_box_toggle;
  // 17.
  if (c.add_params_target) state.project_parameters_open = true;
}

void apply_type_pick(Model& model, std::span<const ElementId> working, ElementId type,
                     std::string& status, bool& changed) {
  if (auto done = change_instance_types(model, working, type); !done) {
    status = done.error();
  } else {
    changed = true;
    status = tr("Тип изменён: новая геометрия обновится при сохранении.");
  }
}

void apply_held_palette_edits(Model& model, PaletteModelEdits edits, std::string& status,
                              bool& changed) {
  if (auto text = apply_queued_edits(model, std::move(edits.pending_edits), edits.selection.size(),
                                     changed))
    status = std::move(*text);
  apply_model_edits(model, edits, status, changed);
  if (edits.type_pick) apply_type_pick(model, edits.selection, *edits.type_pick, status, changed);
}

}  // namespace dorvek
