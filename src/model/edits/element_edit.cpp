#include "src/model/edits/element_edit.hpp"

#include <cmath>
#include <numbers>
#include <span>
#include <utility>

#include "quelmar/grep_mesh/model_geometry.hpp"
#include "quelmar/grep_mesh/transform.hpp"
#include "src/i18n/tr.hpp"
#include "src/model/edits/catalog_meshes.hpp"
#include "src/model/edits/straight_wall_steps.hpp"
#include "src/model/edits/wall_top_level.hpp"
#include "src/model/element_build.hpp"
#include "src/model/temp_element_ids.hpp"

namespace dorvek {
namespace {

using Refusal = std::unexpected<std::string>;

Refusal refuse(std::string_view text) { return Refusal(std::string(tr(text))); }

Refusal host_or_system(ElementId id) {
  return Refusal(
      tr_format("элемент {0} нельзя изменить этим инструментом (он принадлежит хосту или системе)",
                std::to_string(id)));
}

std::span<const MeshBox> boxes_of(const Model& model) {
  return model.mesh_boxes ? std::span<const MeshBox>(*model.mesh_boxes)
                          : std::span<const MeshBox>();
}

void refresh_bounds(const Model& model, Element& element) {
  std::tie(element.lo, element.hi) = element_bounds_from_parts(element.parts, boxes_of(model));
}

const Level* find_level(const Model& model, ElementId id) {
  for (const Level& level : model.levels)
    if (level.id == id) return &level;
  return nullptr;
}

// Turns every part about the vertical through `pivot` by `angle`, then
// shifts it by `shift`.
void place_parts(std::vector<MeshPlacement>& parts, const Point3d& pivot, double angle,
                 const Point3d& shift) {
  const double c = std::cos(angle), s = std::sin(angle);
  auto turn = [&](double x, double y) { return std::pair{c * x - s * y, s * x + c * y}; };
  for (MeshPlacement& part : parts) {
    auto& t = part.transform;
    for (int axis = 0; axis < 3; ++axis) {
      const auto [x, y] = turn(t[axis * 3], t[axis * 3 + 1]);
      t[axis * 3] = x;
      t[axis * 3 + 1] = y;
    }
    const auto [x, y] = turn(t[9] - pivot[0], t[10] - pivot[1]);
    t[9] = x + pivot[0] + shift[0];
    t[10] = y + pivot[1] + shift[1];
    t[11] += shift[2];
  }
}

std::expected<void, std::string> place(Model& model, Element& element, double angle,
                                       const Point3d& shift) {
  if (!element.insert) return host_or_system(element.id);
  auto& insert = element.insert.edit();
  place_parts(element.parts.edit(), {insert[0], insert[1], insert[2]}, angle, shift);
  for (int k = 0; k < 3; ++k) insert[k] += shift[k];
  if (angle != 0) insert[3] = std::remainder(insert[3] + angle, 2 * std::numbers::pi);
  refresh_bounds(model, element);
  return {};
}

// A placed instance of `type` as the document has it, whose meshes a
// changed instance takes (it may be the changed instance itself, turned
// back to the type it had).
const Element* instance_of_type(const Model& model, ElementId type) {
  if (!model.base) return nullptr;
  for (const auto& [id, e] : *model.base)
    if (e.type_id == type && e.insert && !e.parts.empty()) return &e;
  return nullptr;
}

std::expected<void, std::string> change_type(Model& model, Element& element, ElementId type) {
  if (!element.insert)
    return refuse("Смена типа доступна для свободно размещаемых экземпляров Revit.");
  // The type's geometry is known only from an instance of it: without one
  // the screen would keep showing the old type where the file holds the
  // new one (and the file may lack the box the change needs).
  const Element* other = instance_of_type(model, type);
  if (other == nullptr) return refuse("Новый тип не размещён в проекте: его геометрия неизвестна.");
  element.type_id = type;
  // The other instance's meshes, carried from its insertion point and
  // heading to this one's.
  element.parts = other->parts;
  const auto& from = *other->insert;
  const auto& to = *element.insert;
  place_parts(element.parts.edit(), {from[0], from[1], from[2]}, to[3] - from[3],
              {to[0] - from[0], to[1] - from[1], to[2] - from[2]});
  refresh_bounds(model, element);
  return {};
}

void shift_element(Element& e, const Point3d& d) {
  for (MeshPlacement& part : e.parts.edit())
    for (int k = 0; k < 3; ++k) part.transform[9 + k] += d[k];
  if (e.insert)
    for (int k = 0; k < 3; ++k) e.insert.edit()[k] += d[k];
  for (int k = 0; k < 3; ++k) {
    e.lo[k] += d[k];
    e.hi[k] += d[k];
  }
  if (e.wall_line) {
    WallLine& line = e.wall_line.edit();
    for (int k = 0; k < 3; ++k) {
      line.start[k] += d[k];
      line.end[k] += d[k];
    }
  }
}

std::int64_t wall_material(const Model& model, const Element& wall) {
  for (const MeshPlacement& part : wall.parts)
    if (const auto* mesh = model.mesh(part.mesh_index); mesh && !mesh->material_runs.empty())
      return mesh->material_runs.front().material_id;
  return quelmar::kNoMaterial;
}

bool finite(const Point3d& p) {
  return std::isfinite(p[0]) && std::isfinite(p[1]) && std::isfinite(p[2]);
}

// Gives the wall a new box on the line p1 -> p2 (plan) standing on `bottom`.
std::expected<void, std::string> reshape_wall(Model& model, Element& wall, const Point3d& p1,
                                              const Point3d& p2, double bottom, double height) {
  if (!finite(p1) || !finite(p2) || !std::isfinite(bottom) ||
      std::hypot(p2[0] - p1[0], p2[1] - p1[1]) < 1e-6)
    return refuse("Проверьте высоту и точки контура стены.");
  if (!(std::isfinite(height) && height > 0) ||
      !(static_cast<float>(bottom + height) > static_cast<float>(bottom)))
    return refuse("Введите смещение, при котором обе грани стены различимы на этой отметке.");
  const double thickness = wall.wall_line->thickness;
  auto mesh =
      straight_wall_mesh({p1[0], p1[1], bottom}, p2, height, thickness, wall_material(model, wall));
  if (!mesh) return Refusal(mesh.error());
  const std::uint32_t index = append_catalog_mesh(model, std::move(*mesh));
  wall.parts = {MeshPlacement{index}};
  wall.wall_line = WallLine{{p1[0], p1[1], bottom}, {p2[0], p2[1], bottom}, height, thickness};
  refresh_bounds(model, wall);
  return {};
}

std::expected<void, std::string> modify_wall(Model& model, Element& wall,
                                             const edit::ModifyWall& c) {
  if (c.height && wall_top_level_id(wall)) return refuse("Высоту стены задаёт верхний уровень.");
  if (auto done =
          reshape_wall(model, wall, c.p1, c.p2, c.p1[2], c.height.value_or(wall.wall_line->height));
      !done)
    return done;
  // The base level and its offset follow the new base, and the stored
  // unconnected height a new height, so the wall's parameters say what its
  // geometry now is.
  rebind_wall_base(wall, model.levels, c.p1[2], c.height.has_value(), wall.wall_line->height);
  return {};
}

std::expected<void, std::string> set_base_offset(Model& model, Element& wall,
                                                 const edit::SetWallBaseOffset& c) {
  const Level* level = wall.level ? find_level(model, *wall.level) : nullptr;
  if (level == nullptr) return refuse("Не найден уровень основания стены.");
  const WallLine& line = *wall.wall_line;
  const double bottom = c.p1[2];
  // A wall bound to a top level keeps its top; a free one keeps its height.
  const double height =
      wall_top_level_id(wall) ? line.start[2] + line.height - bottom : line.height;
  if (auto done = reshape_wall(model, wall, c.p1, c.p2, bottom, height); !done) return done;
  set_element_param(wall, kWallBaseOffsetParam,
                    ParamValue{ParamValue::Double{bottom - level->elevation}});
  return {};
}

std::expected<void, std::string> set_base_constraint(Model& model, Element& wall,
                                                     const edit::SetWallBaseConstraint& c) {
  const Level* level = find_level(model, c.base_level);
  if (level == nullptr || level->id < 0)
    return refuse("Для привязки основания выберите нативный уровень Revit.");
  const double offset = c.p1[2] - level->elevation;
  if (!std::isfinite(offset))
    return refuse("На выбранном уровне невозможно сохранить отметку основания.");
  wall.level = level->id;
  set_element_param(wall, kWallBaseOffsetParam, ParamValue{ParamValue::Double{offset}});
  return {};
}

std::expected<void, std::string> set_top_constraint(Model& model, Element& wall,
                                                    const edit::SetWallTopConstraint& c) {
  const WallLine line = *wall.wall_line;
  if (!c.top_level) {
    set_wall_top_level(wall, std::nullopt);
    erase_if(wall.params, [](const auto& p) { return p.first == kWallTopOffsetParam; });
    return {};
  }
  const double base = line.start[2];
  const auto height = wall_height_to_top_level(model.levels, *c.top_level, c.offset, base);
  if (!height) return Refusal(height.error());
  // The wall keeps what it stands in, reaching the new top.
  if (auto done = stretch_wall_height(wall, base, *height); !done) return done;
  wall.wall_line.edit().height = *height;
  refresh_bounds(model, wall);
  set_wall_top_level(wall, *c.top_level);
  set_element_param(wall, kWallTopOffsetParam, ParamValue{ParamValue::Double{c.offset}});
  return {};
}

}  // namespace

ParamValue to_param_value(const std::variant<std::int64_t, double, std::string>& value) {
  return std::visit(
      [](const auto& v) -> ParamValue {
        using T = std::decay_t<decltype(v)>;
        if constexpr (std::is_same_v<T, std::int64_t>)
          return ParamValue{ParamValue::Int{v}};
        else if constexpr (std::is_same_v<T, double>)
          return ParamValue{ParamValue::Double{v}};
        else
          return ParamValue{ParamValue::Text{v}};
      },
      value);
}

std::optional<ElementId> wall_top_level_id(const Element& wall) {
  if (const ParamValue* v = find_param(wall, kWallHeightTypeParam))
    if (const auto* id = std::get_if<ParamValue::Id>(&v->value); id && id->value >= 1)
      return id->value;
  return std::nullopt;
}

double wall_top_offset(const Element& wall) {
  if (!wall_top_level_id(wall)) return 0;
  if (const ParamValue* v = find_param(wall, kWallTopOffsetParam))
    if (const auto* d = std::get_if<ParamValue::Double>(&v->value)) return d->value;
  return 0;
}

const ParamValue* find_param(const Element& element, std::int64_t param) {
  for (const auto& [id, value] : element.params)
    if (id == param) return &value;
  return nullptr;
}

void set_element_param(Element& element, std::int64_t param, ParamValue value) {
  for (auto& [id, existing] : element.params.edit())
    if (id == param) {
      existing = std::move(value);
      return;
    }
  element.params.emplace_back(param, std::move(value));
}

std::expected<void, std::string> rebuild_straight_wall(Model& model,
                                                       std::map<ElementId, Element>& elements,
                                                       const EditCommand& command,
                                                       ElementId& next_id) {
  const ElementId id = command_element(command);
  const auto found = elements.find(id);
  Element* element = found == elements.end() ? nullptr : &found->second;
  // Every branch edits a copy and puts it back only when it worked, so a
  // refusal leaves the map as it was.
  auto edit_copy = [&](auto&& change) -> std::expected<void, std::string> {
    Element copy = *element;
    if (auto done = change(copy); !done) return done;
    *element = std::move(copy);
    return {};
  };
  auto need_element = [&]() -> std::expected<void, std::string> {
    if (element == nullptr) return refuse("нет такого элемента");
    return {};
  };
  auto need_wall = [&]() -> std::expected<void, std::string> {
    if (element == nullptr) return refuse("Стена отсутствует в проекте.");
    if (!element->wall_line) return refuse("Для этой операции нужна прямая стена.");
    return {};
  };
  return std::visit(
      [&](const auto& c) -> std::expected<void, std::string> {
        using C = std::decay_t<decltype(c)>;
        if constexpr (std::is_same_v<C, edit::SetParam>) {
          if (element == nullptr) {
            model.param_overrides.insert_or_assign({id, c.param}, to_param_value(c.value));
            return {};
          }
          // A reference stays a reference: stored as a plain number it would
          // no longer be judged, shown or compared as the record it names.
          ParamValue value = to_param_value(c.value);
          if (const ParamValue* now = find_param(*element, c.param);
              now && std::holds_alternative<ParamValue::Id>(now->value))
            if (const auto* named = std::get_if<std::int64_t>(&c.value))
              value = ParamValue{ParamValue::Id{*named}};
          set_element_param(*element, c.param, std::move(value));
          return {};
        } else if constexpr (std::is_same_v<C, edit::Move>) {
          if (auto ok = need_element(); !ok) return ok;
          return edit_copy([&](Element& e) { return place(model, e, 0, {c.dx, c.dy, c.dz}); });
        } else if constexpr (std::is_same_v<C, edit::Rotate>) {
          if (auto ok = need_element(); !ok) return ok;
          return edit_copy([&](Element& e) { return place(model, e, c.angle, {0, 0, 0}); });
        } else if constexpr (std::is_same_v<C, edit::Place>) {
          if (auto ok = need_element(); !ok) return ok;
          return edit_copy([&](Element& e) {
            return place(model, e, c.angle, {c.dx, c.dy, c.dz});
          });
        } else if constexpr (std::is_same_v<C, edit::ChangeType>) {
          if (auto ok = need_element(); !ok) return ok;
          return edit_copy([&](Element& e) { return change_type(model, e, c.new_type); });
        } else if constexpr (std::is_same_v<C, edit::Copy>) {
          if (auto ok = need_element(); !ok) return ok;
          Element copy = *element;
          copy.id = next_free_temp_id(model, next_id);
          shift_element(copy, {c.dx, c.dy, c.dz});
          const ElementId taken = copy.id;
          elements.insert_or_assign(taken, std::move(copy));
          next_id = taken - 1;
          return {};
        } else if constexpr (std::is_same_v<C, edit::Delete>) {
          if (auto ok = need_element(); !ok) return ok;
          if (!element->insert && !element->wall_line && !element->ifc.starts_with("IFCWALL"))
            return host_or_system(id);
          elements.erase(found);
          return {};
        } else if constexpr (std::is_same_v<C, edit::ModifyWall>) {
          if (auto ok = need_wall(); !ok) return ok;
          return edit_copy([&](Element& e) { return modify_wall(model, e, c); });
        } else if constexpr (std::is_same_v<C, edit::SetWallBaseOffset>) {
          if (auto ok = need_wall(); !ok) return ok;
          return edit_copy([&](Element& e) { return set_base_offset(model, e, c); });
        } else if constexpr (std::is_same_v<C, edit::SetWallBaseConstraint>) {
          if (auto ok = need_wall(); !ok) return ok;
          return edit_copy([&](Element& e) { return set_base_constraint(model, e, c); });
        } else if constexpr (std::is_same_v<C, edit::SetWallTopConstraint>) {
          if (auto ok = need_wall(); !ok) return ok;
          return edit_copy([&](Element& e) { return set_top_constraint(model, e, c); });
        } else if constexpr (std::is_same_v<C, edit::CopyWall>) {
          // The wall as the session left it, like the library's copy of a
          // wall changed earlier in the journal; a template wall that is no
          // element of the model is copied as the document has it.
          const Element* source = element;
          if (source == nullptr && model.base)
            if (const auto it = model.base->find(id); it != model.base->end()) source = &it->second;
          if (source == nullptr || !source->wall_line) return refuse("нет стены-образца");
          Element copy = *source;
          copy.id = next_free_temp_id(model, next_id);
          const double height = c.height.value_or(source->wall_line->height);
          if (auto done = reshape_wall(model, copy, c.p1, c.p2, c.p1[2], height); !done)
            return done;
          // The copy stands on the level of its own base; given its own
          // height, it stands free of its source's top level, as the save
          // writes it: unconnected, that high.
          rebind_wall_base(copy, model.levels, c.p1[2], c.height.has_value(), height);
          const ElementId taken = copy.id;
          elements.insert_or_assign(taken, std::move(copy));
          next_id = taken - 1;
          return {};
        } else {
          // Pins, sheet texts, viewport moves and renames change no element:
          // the model's own sets and the journal carry them.
          return {};
        }
      },
      command);
}

}  // namespace dorvek
