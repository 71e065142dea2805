#include "src/model/edits/drafted_wall_mirror.hpp"

#include <algorithm>
#include <cmath>
#include <limits>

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

const CustomElementEntry* entry_of(const Model& model, ElementId id) {
  const auto found = std::find_if(model.custom_elements.begin(), model.custom_elements.end(),
                                  [&](const CustomElementEntry& e) { return e.element.id == id; });
  return found == model.custom_elements.end() ? nullptr : &*found;
}

// The new element standing for `old`, its mesh built where the mirror puts
// it: the name, level, colour and parameters are the original's (a mirror
// changes no size, so no quantity either).
ElementId add_mirrored(Model& model, const CustomElementEntry& old, BuiltMesh built) {
  const ElementId id =
      model.add_custom_element(old.element.ifc, old.element.name, model.levels.size(),
                               std::move(built.mesh), built.box, old.colour, std::nullopt);
  Element& added = model.elements.at(id);
  added.level = old.element.level;
  added.params = old.element.params;
  model.custom_elements.back().element = added;
  return id;
}

}  // namespace

std::expected<MirroredIds, std::string> mirror_drafted_wall(Model& model, ElementId wall,
                                                            std::array<double, 2> a,
                                                            std::array<double, 2> b, bool as_copy) {
  auto carried = drafted_wall_and_leaves(model, wall);
  if (!carried) return refuse("Выберите прямую стену.");
  if (!*carried) return std::unexpected(std::move(carried->error()));
  const std::vector<ElementId>& ids = **carried;
  const double length = std::hypot(b[0] - a[0], b[1] - a[1]);
  if (!(length > 1e-9))
    return refuse("Ось отражения нулевой длины: укажите вторую точку в другом месте.");
  const double nx = -(b[1] - a[1]) / length, ny = (b[0] - a[0]) / length;
  const auto reflect = [&](double& x, double& y) {
    const double k = 2 * (nx * (x - a[0]) + ny * (y - a[1]));
    x -= k * nx;
    y -= k * ny;
  };

  // Everything is checked before anything changes.
  std::vector<CustomElementEntry> originals;
  for (const ElementId id : ids) {
    const CustomElementEntry* entry = entry_of(model, id);
    if (entry == nullptr || !model.elements.contains(id) || model.suppressed.contains(id))
      return refuse("Связанный элемент окна или двери отсутствует.");
    if (model.is_group_member(id))
      return refuse("Смещение элемента в группе требует редактирования группы.");
    if (!as_copy && model.pinned.contains(id)) return refuse("Элемент закреплён (PN).");
    originals.push_back(*entry);
    originals.back().element = model.elements.at(id);
  }
  WallLayoutRecord mirrored = model.wall_bases.at(wall);
  for (auto& point : mirrored.layout.axis) {
    reflect(point[0], point[1]);
    if (!fits_single_precision(point[0]) || !fits_single_precision(point[1]))
      return refuse("Координаты смещения выходят за пределы проекта.");
  }
  // The start stays the start, so each opening keeps its distances along
  // the wall; its leaf goes over to the other side of the axis.
  for (WallOpening& o : mirrored.layout.openings) o.flip = !o.flip;
  if (!is_valid_wall_layout(mirrored.layout))
    return refuse("Координаты смещения выходят за пределы проекта.");

  const std::uint64_t mark = model.history->undo.size();
  MirroredIds out;
  const ElementId new_wall = add_mirrored(model, originals.front(),
                                          mesh_from_buffers(drafted_wall_buffers(mirrored.layout)));
  out.emplace_back(wall, new_wall);
  std::size_t leaf = 1;
  for (WallOpening& o : mirrored.layout.openings) {
    if (o.empty) {
      o.leaf.reset();
      continue;
    }
    const CustomElementEntry& old = originals.at(leaf++);
    const ElementId id =
        add_mirrored(model, old, mesh_from_buffers(opening_leaf_mesh(mirrored.layout, o)));
    out.emplace_back(old.element.id, id);
    o.leaf = id;
  }
  {
    Element& added = model.elements.at(new_wall);
    const auto& [start, end] = mirrored.layout.axis;
    added.wall_line = WallLine{start, end, mirrored.layout.height, mirrored.layout.thickness};
    set_drafted_wall_quantities(mirrored.layout, added);
    for (CustomElementEntry& e : model.custom_elements)
      if (e.element.id == new_wall) e.element = added;
  }
  // The new wall is rebuilt from a layout the document never stored.
  mirrored.opening_count = 0;
  mirrored.from_record = false;
  model.wall_bases.insert_or_assign(new_wall, std::move(mirrored));

  // One step: the mirrored elements come, the originals (without a copy)
  // go; undo turns both round.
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

}  // namespace dorvek
