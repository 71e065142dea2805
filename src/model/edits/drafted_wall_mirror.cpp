#include "src/model/edits/drafted_wall_mirror.hpp"

#include <algorithm>
#include <cmath>
#include <functional>
#include <limits>
#include <optional>

#include "src/i18n/tr.hpp"
#include "src/model/edits/drafted_openings.hpp"
#include "src/model/edits/drafted_walls.hpp"
#include "src/model/edits/mesh_builder.hpp"
#include "src/model/edits/model_history.hpp"
#include "src/model/edits/opening_leaves.hpp"

namespace dorvek {
namespace {

std::unexpected<std::string> refuse(std::string_view text) {
  return std::unexpected(std::string(tr(text)));
}

bool fits_single_precision(double v) {
  return std::isfinite(v) && std::fabs(v) <= static_cast<double>(std::numeric_limits<float>::max());
}

// What a new element standing for `id` takes over: a session element's
// entry, or for one a save wrote (the file's shape, with no entry) its
// kind, name and level in the colour the editor draws that kind in. Its
// parameters stay the new element's own, as the file's belong to its shape.
std::optional<CustomElementEntry> original_of(const Model& model, ElementId id) {
  const Element* element = model.element(id);
  if (element == nullptr || model.suppressed.contains(id)) return std::nullopt;
  const auto found = std::find_if(model.custom_elements.begin(), model.custom_elements.end(),
                                  [&](const CustomElementEntry& e) { return e.element.id == id; });
  if (found != model.custom_elements.end()) {
    CustomElementEntry out = *found;
    out.element = *element;
    return out;
  }
  if (is_authored_element_id(id)) return std::nullopt;
  CustomElementEntry out;
  out.element = *element;
  out.colour = element->ifc.starts_with("IFCWALL")   ? kDraftedWallColour
               : element->ifc.starts_with("IFCDOOR") ? kDoorLeafColour
                                                     : kWindowColour;
  return out;
}

// The new element standing for `old`, its mesh built where the rebuild puts
// it: the name, level, colour and parameters are the original's (a mirror
// or a rigid motion changes no size, so no quantity either).
ElementId add_rebuilt(Model& model, const CustomElementEntry& old, BuiltMesh built) {
  const ElementId id =
      model.add_custom_element(old.element.ifc, old.element.name, model.levels.size(),
                               std::move(built.mesh), built.box, old.colour, std::nullopt);
  Element& added = model.elements.at(id);
  added.level = old.element.level;
  if (is_authored_element_id(old.element.id)) added.params = old.element.params;
  model.custom_elements.back().element = added;
  return id;
}

// Where a layout goes: its axis points, and its openings along the new
// axis; the refusal's key when they cannot go there.
using Reshape = std::function<std::optional<std::string_view>(WallLayout&)>;

// Each axis point taken where `place` puts it and, when `flip`, each leaf
// on the other side.
Reshape moved_layout(std::function<std::array<double, 2>(double, double)> place, bool flip) {
  return [place = std::move(place), flip](WallLayout& layout) -> std::optional<std::string_view> {
    for (auto& point : layout.axis) {
      const auto p = place(point[0], point[1]);
      point[0] = p[0];
      point[1] = p[1];
      if (!fits_single_precision(point[0]) || !fits_single_precision(point[1]))
        return "Координаты смещения выходят за пределы проекта.";
    }
    if (flip)
      for (WallOpening& o : layout.openings) o.flip = !o.flip;
    return std::nullopt;
  };
}

// The wall and its leaves built again from its layout as `reshape` changes
// it; the originals removed in the same step unless `as_copy`.
std::expected<MirroredIds, std::string> rebuild_drafted_wall(Model& model, ElementId wall,
                                                             const Reshape& reshape, bool as_copy) {
  auto carried = drafted_wall_and_leaves(model, wall);
  if (!carried) return refuse("Выберите прямую стену.");
  if (!*carried) return std::unexpected(std::move(carried->error()));
  const std::vector<ElementId>& ids = **carried;

  // Everything is checked before anything changes.
  std::vector<CustomElementEntry> originals;
  for (const ElementId id : ids) {
    auto original = original_of(model, id);
    if (!original) return refuse("Связанный элемент окна или двери отсутствует.");
    if (model.is_group_member(id))
      return refuse("Смещение элемента в группе требует редактирования группы.");
    if (!as_copy && model.pinned.contains(id)) return refuse("Элемент закреплён (PN).");
    originals.push_back(std::move(*original));
  }
  // The writer cannot take the file's wall and doors out of the file: in
  // place of a saved wall, the next save would leave it where it stood
  // beside the new one.
  if (!as_copy && !is_authored_element_id(wall))
    return refuse(
        "Стена, сохранённая с проёмами, перемещается, поворачивается и отражается только копией: "
        "удалить из файла Revit прежнюю стену и её двери запись не может.");
  WallLayoutRecord rebuilt = model.wall_bases.at(wall);
  if (const auto refused = reshape(rebuilt.layout)) return refuse(*refused);
  if (!is_valid_wall_layout(rebuilt.layout))
    return refuse("Координаты смещения выходят за пределы проекта.");

  const std::uint64_t mark = model.history->undo.size();
  MirroredIds out;
  const ElementId new_wall = add_rebuilt(model, originals.front(),
                                         mesh_from_buffers(drafted_wall_buffers(rebuilt.layout)));
  out.emplace_back(wall, new_wall);
  std::size_t leaf = 1;
  for (WallOpening& o : rebuilt.layout.openings) {
    if (o.empty) {
      o.leaf.reset();
      continue;
    }
    const CustomElementEntry& old = originals.at(leaf++);
    const ElementId id =
        add_rebuilt(model, old, mesh_from_buffers(opening_leaf_mesh(rebuilt.layout, o)));
    out.emplace_back(old.element.id, id);
    o.leaf = id;
  }
  {
    Element& added = model.elements.at(new_wall);
    const auto& [start, end] = rebuilt.layout.axis;
    added.wall_line = WallLine{start, end, rebuilt.layout.height, rebuilt.layout.thickness};
    set_drafted_wall_quantities(rebuilt.layout, added);
    for (CustomElementEntry& e : model.custom_elements)
      if (e.element.id == new_wall) e.element = added;
  }
  // The new wall is rebuilt from a layout the document never stored.
  rebuilt.opening_count = 0;
  rebuilt.from_record = false;
  model.wall_bases.insert_or_assign(new_wall, std::move(rebuilt));

  // One step: the new elements come, the originals (without a copy) go;
  // undo turns both round.
  history::ElementsChanged change;
  for (const auto& [old_id, new_id] : out) {
    change.added.push_back(new_id);
    if (!as_copy) change.removed.push_back(old_id);
  }
  if (!as_copy) change.renewed = out;
  model.history->undo.resize(mark);
  for (const ElementId id : change.removed) {
    model.suppressed.insert(id);
    model.elements.erase(id);
  }
  model.follow_renewed(change.renewed, true);
  model.history->undo.push_back(UndoStep{std::move(change)});
  model.undone.clear();
  model.history->clear_redo();
  model.regenerate_wall_geometry();
  return out;
}

}  // namespace

std::expected<MirroredIds, std::string> mirror_drafted_wall(Model& model, ElementId wall,
                                                            std::array<double, 2> a,
                                                            std::array<double, 2> b, bool as_copy) {
  const auto carried = drafted_wall_and_leaves(model, wall);
  if (!carried) return refuse("Выберите прямую стену.");
  if (!*carried) return std::unexpected(carried->error());
  const double length = std::hypot(b[0] - a[0], b[1] - a[1]);
  if (!(length > 1e-9))
    return refuse("Ось отражения нулевой длины: укажите вторую точку в другом месте.");
  const double nx = -(b[1] - a[1]) / length, ny = (b[0] - a[0]) / length;
  // The start stays the start, so each opening keeps its distances along
  // the wall; its leaf goes over to the other side of the axis.
  return rebuild_drafted_wall(model, wall,
                              moved_layout(
                                  [&](double x, double y) {
                                    const double k = 2 * (nx * (x - a[0]) + ny * (y - a[1]));
                                    return std::array<double, 2>{x - k * nx, y - k * ny};
                                  },
                                  true),
                              as_copy);
}

std::expected<MirroredIds, std::string> place_drafted_wall(Model& model, ElementId wall,
                                                           const PlanMotion& motion, bool as_copy) {
  const double c = std::cos(motion.angle), s = std::sin(motion.angle);
  return rebuild_drafted_wall(
      model, wall,
      moved_layout(
          [&](double x, double y) {
            const double rx = x - motion.centre[0], ry = y - motion.centre[1];
            return std::array<double, 2>{motion.centre[0] + c * rx - s * ry + motion.offset[0],
                                         motion.centre[1] + s * rx + c * ry + motion.offset[1]};
          },
          false),
      as_copy);
}

namespace {

// The layout with its `end` at `to` (feet, in plan): when the start moves,
// each opening's distance along the axis changes with the length, so that
// it keeps its distance from the end that stays. The refusal's key when an
// opening would come too near an end or lie beyond it.
std::optional<std::string_view> stretch_layout(WallLayout& layout, WallEnd end,
                                               std::array<double, 2> to) {
  if (!fits_single_precision(to[0]) || !fits_single_precision(to[1]))
    return "Координаты смещения выходят за пределы проекта.";
  const auto plan_length = [&] {
    const auto& [a, b] = layout.axis;
    return std::hypot(b[0] - a[0], b[1] - a[1]);
  };
  const double before = plan_length();
  auto& moved = layout.axis[end == WallEnd::Start ? 0 : 1];
  moved[0] = to[0];
  moved[1] = to[1];
  const double after = plan_length();
  if (end == WallEnd::Start)
    for (WallOpening& o : layout.openings) {
      o.from += after - before;
      o.to += after - before;
    }
  const double margin = opening_end_margin(layout);
  for (const WallOpening& o : layout.openings)
    // Written so that a NaN fails too.
    if (!(o.from >= margin) || !(o.to <= after - margin))
      return "Стена не изменена: проём оказался бы у её торца или за ним. Сдвиньте проём или "
             "оставьте стену длиннее.";
  return std::nullopt;
}

}  // namespace

std::optional<std::string_view> drafted_wall_end_refusal(const Model& model, ElementId wall) {
  if (model.wall_bases.contains(wall) && !is_authored_element_id(wall))
    return "Длину стены, сохранённой с проёмами, изменить нельзя: её форму в файле Revit можно "
           "переписать только в прежних габаритах.";
  return std::nullopt;
}

std::expected<MirroredIds, std::string> move_drafted_wall_end(Model& model, ElementId wall,
                                                              WallEnd end,
                                                              std::array<double, 2> to) {
  if (!model.wall_bases.contains(wall)) return refuse("Выберите прямую стену.");
  if (const auto refused = drafted_wall_end_refusal(model, wall)) return refuse(*refused);
  return rebuild_drafted_wall(
      model, wall, [&](WallLayout& layout) { return stretch_layout(layout, end, to); }, false);
}

}  // namespace dorvek
