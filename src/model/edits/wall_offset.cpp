/*
 * Chooses how a straight wall, or a copy of it, is shifted in the plan and returns the id of the
 * wall at the new place. The geometry is checked first, then a zero shift is settled, and only
 * then does control split by the kind of wall. A wall with an entry in `wall_bases` moves together
 * with its leaves, a native one becomes a journalled edit, and the rest go through
 * `move_custom_element`. The order of the tests matters, as each branch relies on the earlier ones
 * having returned.
 */
#include "src/model/edits/wall_offset.hpp"

#include <cmath>
#include <limits>
#include <vector>

#include "quelmar/grep_mesh/element_facts_lookup.hpp"
#include "quelmar/grep_mesh/model_geometry.hpp"
#include "src/i18n/tr.hpp"
#include "src/model/edits/custom_element_edit.hpp"
#include "src/model/edits/drafted_openings.hpp"

namespace dorvek {
namespace {

constexpr double kMinOffsetWallLength = 0.05;  // feet, in plan

std::unexpected<std::string> refuse(std::string_view text) {
  return std::unexpected(std::string(tr(text)));
}

// A double can be finite and still not fit a float: 1e39 is refused, since the limit is about
// 3.4e38. NaN and infinity fail the first test.
bool finite_as_float(double v) {
  return std::isfinite(v) && std::fabs(v) <= static_cast<double>(std::numeric_limits<float>::max());
}

// This walks the references of the whole document and does not stop at the first hit, so the
// caller leaves it until the cheaper checks have passed.
bool hosts_native_elements(const Model& model, ElementId wall) {
  if (!model.catalog.geometry) return false;
  // Any element of the document may name it.
  bool hosts = false;
  quelmar::for_each_info(
      *model.catalog.geometry, [](std::int64_t) { return true; },
      [&](std::int64_t, const quelmar::ElementInfo& info) {
        for (const auto& [field, target] : info.refs)
          if (field == "m_hostId" && target == wall) hosts = true;
      });
  return hosts;
}

std::expected<ElementId, std::string> offset_drafted_wall(Model& model, ElementId wall, double dx,
                                                          double dy, bool copy) {
  // The outer dereference requires a drafted wall, which `offset_wall` has established through
  // `wall_bases`; the inner result can still be a refusal.
  auto ids = *drafted_wall_and_leaves(model, wall);
  if (!ids) return std::unexpected(std::move(ids.error()));
  // The layout goes with the wall, its leaves with their copies.
  auto moved = move_custom_element(model, *ids, dx, dy, copy);
  if (!moved) return std::unexpected(std::move(moved.error()));
  // The front id is reported as the wall's, so the wall has to come before its leaves in `ids`.
  return moved->front();
}

}  // namespace

std::expected<ElementId, std::string> offset_wall(Model& model, ElementId wall, double dx,
                                                  double dy, bool copy) {
  const auto frame = wall_frame(model, wall);
  if (!frame) return refuse("Выберите прямую стену.");
  const Point3d start{frame->start[0] + dx, frame->start[1] + dy, frame->start[2]};
  const Point3d end{frame->end[0] + dx, frame->end[1] + dy, frame->end[2]};
  for (double v : {start[0], start[1], end[0], end[1], start[2], end[2]})
    if (!finite_as_float(v)) return refuse("Недопустимая геометрия смещения стены.");
  // Both ends get the same shift, but a huge one can swallow the length: with dx = 1e30, x values
  // of 0 and 10 both round to 1e30, and a wall along x shrinks to nothing.
  if (!(std::hypot(end[0] - start[0], end[1] - start[1]) >= kMinOffsetWallLength))
    return refuse("Недопустимая геометрия смещения стены.");
  // A copy with no shift would lie exactly on its source and is refused; a move with none succeeds
  // without an edit, so no undo step appears.
  if (dx == 0 && dy == 0) {
    if (copy) return refuse("Задайте положительное расстояние смещения.");
    return wall;
  }
  if (model.wall_bases.contains(wall)) return offset_drafted_wall(model, wall, dx, dy, copy);
  if (!is_authored_element_id(wall) && model.elements.contains(wall)) {
    if (model.catalog.geometry)
      if (const auto cls = model.catalog.geometry->classes.find(wall);
          cls != model.catalog.geometry->classes.end() && cls->second == "DirectShape")
        return refuse("Смещение сохранённой стены DirectShape пока недоступно.");
    // Temporary ids are negative, so walls drawn since opening skip the scan. The refusal holds
    // for copies as well as moves.
    if (wall >= 1 && hosts_native_elements(model, wall))
      return refuse("Смещение стены со связанными нативными элементами недоступно.");
    if (copy) {
      const ElementId copy_id = model.next_temp;
      auto applied = model.apply_edit(edit::CopyWall{wall, start, end, std::nullopt});
      if (!applied) return std::unexpected(std::move(applied.error()));
      return copy_id;
    }
    // Copies have already returned, so membership in a group blocks only a move.
    if (model.is_group_member(wall))
      return refuse("Смещение элемента в группе требует редактирования группы.");
    auto applied = model.apply_edit(edit::ModifyWall{wall, start, end, std::nullopt});
    if (!applied) return std::unexpected(std::move(applied.error()));
    return wall;
  }
  // What remains is an authored wall without a drafted layout, or an id that `elements` does not
  // hold.
  auto moved = move_custom_element(model, {wall}, dx, dy, copy);
  if (!moved) return std::unexpected(std::move(moved.error()));
  return moved->front();
}

}  // namespace dorvek
