/*
 * Applies edits to authored elements: a single command on one element, or one plan motion on a
 * list of elements, moved in place or copied. Each element lives both in custom_elements and in
 * model.elements; edits start from the state in model.elements and are written to the
 * custom_elements entry. Checks come first, then the undo steps and the changed records, and
 * finally the redo state is cleared and the wall geometry regenerated. That last call has to
 * follow the record changes, since drafted walls are rebuilt from their stored layouts.
 */
#include "src/model/edits/custom_element_edit.hpp"

#include <algorithm>
#include <cmath>
#include <limits>
#include <memory>

#include "src/i18n/tr.hpp"
#include "src/model/edits/element_edit.hpp"
#include "src/model/edits/element_placement.hpp"
#include "src/model/edits/model_history.hpp"
#include "src/model/edits/step_records.hpp"
#include "src/model/element_build.hpp"

namespace dorvek {
namespace {

std::unexpected<std::string> refuse(std::string_view text) {
  return std::unexpected(std::string(tr(text)));
}

// The pointer leads into the vector, so it is good only until an entry is added or removed.
CustomElementEntry* entry_of(Model& model, ElementId id) {
  const auto found = std::find_if(model.custom_elements.begin(), model.custom_elements.end(),
                                  [&](const CustomElementEntry& e) { return e.element.id == id; });
  return found == model.custom_elements.end() ? nullptr : &*found;
}

// The arc wall record a copy of `source` takes: the source's, under a key of
// its own. None when the source is no arc wall.
std::expected<std::optional<PlacedArcWall>, std::string> copied_arc_wall(const Model& model,
                                                                         ElementId source) {
  const auto found = model.arc_walls.find(source);
  if (found == model.arc_walls.end()) return std::optional<PlacedArcWall>{};
  auto key = random_temp_element_id();
  if (!key) return std::unexpected(std::move(key.error()));
  PlacedArcWall copy = found->second;
  copy.arc.ifc_key = *key;
  return copy;
}

// Without a box list the element keeps the bounds it had.
void refresh_bounds(const Model& model, Element& element) {
  if (model.mesh_boxes)
    std::tie(element.lo, element.hi) = element_bounds_from_parts(element.parts, *model.mesh_boxes);
}

// Whether the element is listed in a model group still in force.
bool in_group_in_force(const Model& model, ElementId id) { return model.is_group_member(id); }

constexpr bool fits_single_precision(double v) {
  return std::isfinite(v) && std::fabs(v) <= static_cast<double>(std::numeric_limits<float>::max());
}

// A drafted wall is rebuilt from its layout at every regeneration: the
// layout moves with the wall (or goes with its copy, its doors and windows
// those copied along), each change its own undo step, or the wall would
// jump back to where it was drawn at the next edit.
// Where the motion takes a plan point (x, y; feet).
std::array<double, 2> moved_point(const PlanMotion& m, double x, double y) {
  // Turns the point about the centre first and adds the offset afterwards; the angle is in
  // radians. With centre (1, 0), a quarter turn and offset (0, 5), the point (2, 0) goes to (1, 1)
  // and then to (1, 6).
  const double c = std::cos(m.angle), s = std::sin(m.angle);
  const double rx = x - m.centre[0], ry = y - m.centre[1];
  return {m.centre[0] + c * rx - s * ry + m.offset[0], m.centre[1] + s * rx + c * ry + m.offset[1]};
}

// The lists ids and placed run in parallel: placed[k] is the element that ids[k] became, which is
// the same id for a move and the new one for a copy. Elements without a drafted layout are
// skipped.
void move_drafted_layouts(Model& model, const std::vector<ElementId>& ids,
                          const std::vector<ElementId>& placed, const PlanMotion& motion,
                          bool as_copies) {
  for (std::size_t k = 0; k < ids.size(); ++k) {
    const auto entry = model.wall_bases.find(ids[k]);
    if (entry == model.wall_bases.end()) continue;
    WallLayoutRecord after = entry->second;
    for (auto& point : after.layout.axis) {
      const auto p = moved_point(motion, point[0], point[1]);
      point[0] = p[0];
      point[1] = p[1];
    }
    // Stays null for a copy, because the new wall had no layout before this step.
    std::shared_ptr<const WallLayoutRecord> before;
    if (as_copies) {
      // The copy's openings hold the copies of their leaves; a leaf left
      // behind is no leaf of the copy.
      for (WallOpening& o : after.layout.openings) {
        if (!o.leaf) continue;
        // If wall A and door B are copied as -7 and -8, an opening in A with leaf B gets leaf -8
        // in the copy. A move keeps its ids, so its leaves need no change.
        const auto source = std::find(ids.begin(), ids.end(), *o.leaf);
        if (source == ids.end())
          o.leaf.reset();
        else
          o.leaf = placed[static_cast<std::size_t>(source - ids.begin())];
      }
    } else {
      before = std::make_shared<const WallLayoutRecord>(entry->second);
    }
    const ElementId wall = placed[k];
    // The previous layout has to be saved before this point: inserting can rehash the map and
    // invalidate entry, and for a move it overwrites that very record.
    model.wall_bases.insert_or_assign(wall, after);
    model.history->undo.push_back(UndoStep{history::WallBaseChanged{
        std::move(before), std::make_shared<const WallLayoutRecord>(std::move(after)), wall}});
  }
}

}  // namespace

// The result has three states: no value means the command is not for an authored element or is of
// a kind not handled here, an inner error is a refusal with its text, and an inner success means
// it was dealt with.
std::optional<std::expected<void, std::string>> apply_custom_element_edit(
    Model& model, const EditCommand& command) {
  const ElementId id = command_element(command);
  if (!is_authored_element_id(id)) return std::nullopt;
  const bool handled = std::holds_alternative<edit::SetParam>(command) ||
                       std::holds_alternative<edit::Move>(command) ||
                       std::holds_alternative<edit::Rotate>(command) ||
                       std::holds_alternative<edit::Place>(command) ||
                       std::holds_alternative<edit::Copy>(command) ||
                       std::holds_alternative<edit::Delete>(command);
  if (!handled) return std::nullopt;
  const bool copy = std::holds_alternative<edit::Copy>(command);
  const bool set_param = std::holds_alternative<edit::SetParam>(command);
  // Pinning blocks moving, rotating, placing and deleting, but not copying or setting a parameter.
  if (!copy && !set_param && model.pinned.contains(id)) return refuse("Элемент закреплён.");
  CustomElementEntry* entry = entry_of(model, id);
  if (entry == nullptr) return refuse("Нет элемента проекта");
  const auto current = model.elements.find(id);
  if (current == model.elements.end() || model.suppressed.contains(id))
    return refuse("Элемент удалён");

  if (std::holds_alternative<edit::Delete>(command)) {
    if (!model.remove_session_element(id)) return refuse("Элемент удалён");
    return std::expected<void, std::string>{};
  }
  if (copy) {
    const auto& c = std::get<edit::Copy>(command);
    // Creating the key can fail, so it is done before anything in the model changes.
    auto arc = copied_arc_wall(model, id);
    if (!arc) return std::unexpected(std::move(arc.error()));
    // A full copy by value, needed because the push_back below may reallocate the vector that
    // entry points into. Its element is then replaced by the current state from model.elements.
    CustomElementEntry added = *entry;
    added.element = current->second;
    // New ids count downwards, one for each copy.
    added.element.id = model.next_custom--;
    if (auto moved = move_about_insertion_point(added.element, 0, {c.dx, c.dy, c.dz}); !moved)
      return std::unexpected(std::move(moved.error()));
    const ElementId new_id = added.element.id;
    model.history->undo.push_back(UndoStep{history::ElementsChanged{{new_id}, {}, {}, {}}});
    if (*arc) model.arc_walls.insert_or_assign(new_id, std::move(**arc));
    model.custom_elements.push_back(std::move(added));
  } else {
    auto before = std::make_shared<const Element>(entry->element);
    Element after = current->second;
    if (const auto* c = std::get_if<edit::SetParam>(&command)) {
      set_element_param(after, c->param, to_param_value(c->value));
    } else {
      double angle = 0;
      std::array<double, 3> offset{};
      if (const auto* m = std::get_if<edit::Move>(&command)) {
        offset = {m->dx, m->dy, m->dz};
      } else if (const auto* r = std::get_if<edit::Rotate>(&command)) {
        angle = r->angle;
      } else {
        // The kinds were narrowed down above, so only Place can reach this branch.
        const auto& p = std::get<edit::Place>(command);
        angle = p.angle;
        offset = {p.dx, p.dy, p.dz};
      }
      if (auto moved = move_about_insertion_point(after, angle, offset); !moved)
        return std::unexpected(std::move(moved.error()));
    }
    refresh_bounds(model, after);
    // An edit that changes nothing leaves no undo step and keeps the redo state. The bounds are
    // refreshed first so that they take part in the comparison.
    if (after == *before) return std::expected<void, std::string>{};
    entry->element = after;
    // The step holds the whole element before and after; after is moved from here, which is why
    // the entry was assigned first.
    model.history->undo.push_back(UndoStep{history::CustomElementEdited{
        std::move(before), std::make_shared<const Element>(std::move(after)), id}});
  }
  model.undone.clear();
  model.history->clear_redo();
  model.regenerate_wall_geometry();
  return std::expected<void, std::string>{};
}

std::expected<std::vector<ElementId>, std::string> move_custom_element(
    Model& model, const std::vector<ElementId>& ids, double dx, double dy, bool as_copies) {
  // With a zero angle the centre has no effect, so any point would do.
  return place_custom_elements(model, ids, PlanMotion{{0, 0}, 0, {dx, dy}}, as_copies);
}

std::expected<std::vector<ElementId>, std::string> place_custom_elements(
    Model& model, const std::vector<ElementId>& ids, const PlanMotion& motion, bool as_copies) {
  // First every element is checked and moved aside, so that a refusal of
  // any leaves all of them where they were.
  struct Prepared {
    // Stays valid through the whole placement loop, as custom_elements does not grow until the
    // copies are appended at the end.
    CustomElementEntry* entry;
    Element moved;
    std::optional<PlacedArcWall> arc;
  };
  std::vector<Prepared> prepared;
  prepared.reserve(ids.size());
  for (ElementId id : ids) {
    CustomElementEntry* entry = entry_of(model, id);
    const auto current = model.elements.find(id);
    if (entry == nullptr || current == model.elements.end())
      return refuse("Связанный элемент окна или двери отсутствует.");
    if (in_group_in_force(model, id))
      return refuse("Смещение элемента в группе требует редактирования группы.");
    // A pinned element may still be the source of a copy, whereas membership of a group refuses
    // both.
    if (!as_copies && model.pinned.contains(id)) return refuse("Элемент закреплён (PN).");
    const Element& e = current->second;
    // Every corner of the element's box must stay within single precision
    // where the motion takes it.
    for (const double x : {e.lo[0], e.hi[0]})
      for (const double y : {e.lo[1], e.hi[1]}) {
        const auto p = moved_point(motion, x, y);
        if (!fits_single_precision(p[0]) || !fits_single_precision(p[1]))
          return refuse("Координаты смещения выходят за пределы проекта.");
      }
    Element moved = e;
    rotate_and_move(moved, {motion.centre[0], motion.centre[1], 0}, motion.angle,
                    {motion.offset[0], motion.offset[1], 0});
    // The insertion point follows the same motion as the geometry, and its angle, insert[3], grows
    // by the same turn. Its height, insert[2], is left alone because the motion is in plan.
    if (moved.insert) {
      auto& insert = moved.insert.edit();
      const auto p = moved_point(motion, insert[0], insert[1]);
      insert[0] = p[0];
      insert[1] = p[1];
      insert[3] += motion.angle;
    }
    std::optional<PlacedArcWall> arc;
    if (as_copies) {
      // Done in the checking pass because a failure here must still leave the model untouched.
      auto copied = copied_arc_wall(model, id);
      if (!copied) return std::unexpected(std::move(copied.error()));
      arc = std::move(*copied);
    }
    prepared.push_back({entry, std::move(moved), std::move(arc)});
  }

  // Remembers the length of the undo list, so that the grouping call near the end covers just the
  // steps pushed from here on.
  const std::uint64_t mark = model.history->undo.size();
  std::vector<ElementId> out;
  out.reserve(prepared.size());
  if (!as_copies) {
    for (Prepared& p : prepared) {
      refresh_bounds(model, p.moved);
      auto before = std::make_shared<const Element>(p.entry->element);
      p.entry->element = p.moved;
      // Both stores are brought up to date here, before the layouts are moved and the geometry is
      // regenerated.
      model.elements.insert_or_assign(p.moved.id, p.moved);
      out.push_back(p.moved.id);
      // The id is read from out because p.moved is moved from in the same expression.
      model.history->undo.push_back(UndoStep{history::CustomElementEdited{
          std::move(before), std::make_shared<const Element>(std::move(p.moved)), out.back()}});
    }
  } else {
    // Appending may move the entries: copy them out first.
    std::vector<CustomElementEntry> copies;
    copies.reserve(prepared.size());
    for (Prepared& p : prepared) {
      CustomElementEntry added = *p.entry;
      refresh_bounds(model, p.moved);
      added.element = std::move(p.moved);
      added.element.id = model.next_custom--;
      // The arc record goes in under the copy's new id, which is known only from this point.
      if (p.arc) model.arc_walls.insert_or_assign(added.element.id, std::move(*p.arc));
      out.push_back(added.element.id);
      copies.push_back(std::move(added));
    }
    for (CustomElementEntry& added : copies) model.custom_elements.push_back(std::move(added));
    // All the copies share one step, while a move records one for each element.
    model.history->undo.push_back(UndoStep{history::ElementsChanged{out, {}, {}, {}}});
  }
  // Both branches fill out in the order of ids, which the pairing by position relies on. The call
  // comes before the grouping so that its layout steps fall after mark as well.
  move_drafted_layouts(model, ids, out, motion, as_copies);
  model.group_addition_steps_since(mark);
  model.undone.clear();
  model.history->clear_redo();
  model.regenerate_wall_geometry();
  return out;
}

}  // namespace dorvek
