#include "src/model/edits/custom_element_edit.hpp"

#include <algorithm>
#include <cmath>
#include <memory>

#include "src/i18n/tr.hpp"
#include "src/model/edits/element_edit.hpp"
#include "src/model/edits/step_records.hpp"

namespace dorvek {
namespace {

// The point an authored element turns about: its insertion point, else
// the middle of its box.
Point3d pivot_of(const Element& e) {
  if (e.insert) return {(*e.insert)[0], (*e.insert)[1], (*e.insert)[2]};
  return {(e.lo[0] + e.hi[0]) / 2, (e.lo[1] + e.hi[1]) / 2, e.lo[2]};
}

void turn_and_shift(Element& e, double angle, const Point3d& d) {
  if (e.parts.empty()) e.parts.push_back(MeshPlacement{0});
  const Point3d p = pivot_of(e);
  const double c = std::cos(angle), s = std::sin(angle);
  auto& t = e.parts.front().transform;
  for (int axis = 0; axis < 4; ++axis) {
    const double x = t[axis * 3] - (axis == 3 ? p[0] : 0);
    const double y = t[axis * 3 + 1] - (axis == 3 ? p[1] : 0);
    t[axis * 3] = c * x - s * y + (axis == 3 ? p[0] + d[0] : 0);
    t[axis * 3 + 1] = s * x + c * y + (axis == 3 ? p[1] + d[1] : 0);
  }
  t[11] += d[2];
  if (e.insert) {
    for (int k = 0; k < 3; ++k) (*e.insert)[k] += d[k];
    (*e.insert)[3] += angle;
  }
}

}  // namespace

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
  auto entry = std::find_if(model.custom_elements.begin(), model.custom_elements.end(),
                            [&](const CustomElementEntry& e) { return e.element.id == id; });
  if (entry == model.custom_elements.end() || model.suppressed.contains(id))
    return std::unexpected(std::string(tr("нет такого элемента")));
  const bool copy = std::holds_alternative<edit::Copy>(command);
  if (model.pinned.contains(id) && !copy)
    return std::unexpected(std::string(tr("Элемент закреплён.")));

  if (std::holds_alternative<edit::Delete>(command)) {
    model.suppressed.insert(id);
    model.undo_stack.push_back(UndoStep{history::ElementsChanged{{}, {id}}});
  } else if (copy) {
    const auto& c = std::get<edit::Copy>(command);
    CustomElementEntry added = *entry;
    added.element.id = model.next_custom--;
    turn_and_shift(added.element, 0, {c.dx, c.dy, c.dz});
    const ElementId new_id = added.element.id;
    model.custom_elements.push_back(std::move(added));
    model.undo_stack.push_back(UndoStep{history::ElementsChanged{{new_id}, {}}});
  } else {
    auto before = std::make_shared<const Element>(entry->element);
    Element after = entry->element;
    if (const auto* c = std::get_if<edit::SetParam>(&command)) {
      set_element_param(after, c->param,
                        std::visit(
                            [](const auto& v) -> ParamValue {
                              using T = std::decay_t<decltype(v)>;
                              if constexpr (std::is_same_v<T, std::int64_t>)
                                return ParamValue{ParamValue::Int{v}};
                              else if constexpr (std::is_same_v<T, double>)
                                return ParamValue{ParamValue::Double{v}};
                              else
                                return ParamValue{ParamValue::Text{v}};
                            },
                            c->value));
    } else if (const auto* c = std::get_if<edit::Move>(&command)) {
      turn_and_shift(after, 0, {c->dx, c->dy, c->dz});
    } else if (const auto* c = std::get_if<edit::Rotate>(&command)) {
      turn_and_shift(after, c->angle, {0, 0, 0});
    } else {
      const auto& p = std::get<edit::Place>(command);
      turn_and_shift(after, p.angle, {p.dx, p.dy, p.dz});
    }
    if (after == *before) return std::expected<void, std::string>{};
    entry->element = after;
    model.undo_stack.push_back(UndoStep{history::CustomElementEdited{
        std::move(before), std::make_shared<const Element>(std::move(after)), id}});
  }
  model.undone.clear();
  model.redo_stack.clear();
  model.regenerate_wall_geometry();
  return std::expected<void, std::string>{};
}

}  // namespace dorvek
