/*
 * Keeps the arcs of curved walls beside the model's elements and works out where each arc lies
 * now. A record pairs an arc with the insertion placement its element had when stored, so later
 * moves are found by comparing that placement with the current one. Plain copies get no record
 * here: their negative id leads through the journal to the source's record. The render data is
 * built from the arc so placed, and an arc that fails the checks yields nothing.
 */
#include "src/model/edits/arc_wall_store.hpp"

#include <cmath>
#include <limits>

#include "quelmar/base/file_bytes.hpp"
#include "quelmar/base/units.hpp"
#include "quelmar/element_index/element_table.hpp"
#include "quelmar/grep_mesh/model_geometry.hpp"
#include "src/model/arc_geometry.hpp"

namespace dorvek {
namespace {

using quelmar::kMillimetresPerFoot;

// The copy command the k-th journal copy came from (k from 0), when it is
// a plain copy.
const edit::Copy* kth_copy(const Model& model, std::uint64_t k) {
  std::uint64_t seen = 0;
  for (const EditCommand& command : model.journal) {
    const bool plain = std::holds_alternative<edit::Copy>(command);
    if (!plain && !std::holds_alternative<edit::CopyWall>(command)) continue;
    // Copies of both kinds use up a number, moves and other commands do not. For Copy, Move,
    // CopyWall, Copy, k = 0 gives the first command, k = 1 gives null for the CopyWall, and k = 2
    // gives the last.
    if (seen++ < k) continue;
    return plain ? &std::get<edit::Copy>(command) : nullptr;
  }
  return nullptr;
}

// Uses 1 - cos(a) = 2 sin²(a/2), which keeps its precision at small angles where the subtraction
// would lose digits. Turning (1, 0) round the origin by 90° has k = 1 and s = 1 and gives (0, 1).
PlanPoint rotated(const PlanPoint& p, const PlanPoint& centre, double angle) {
  const double dx = p[0] - centre[0], dy = p[1] - centre[1];
  const double s = std::sin(angle), h = std::sin(angle / 2);
  const double k = 2 * h * h;
  return {p[0] - k * dx - s * dy, p[1] - k * dy + s * dx};
}

}  // namespace

// The element must already be in the model, as `at` throws otherwise. The replaced record is
// returned, or none if there was none, so a caller can put it back.
std::optional<PlacedArcWall> store_arc_wall(Model& model, ElementId id, const ArcWall& arc) {
  std::optional<PlacedArcWall> old;
  if (const auto found = model.arc_walls.find(id); found != model.arc_walls.end())
    old = found->second;
  model.arc_walls.insert_or_assign(id, PlacedArcWall{arc, model.elements.at(id).insert});
  return old;
}

// Follows a chain of copies back to the first id that has a record. Id -3 looks up k = 2, the
// third copy in the journal, and goes on with that command's source.
std::optional<PlacedArcWall> arc_wall_record(const Model& model, ElementId id) {
  if (model.arc_walls.empty()) return std::nullopt;
  for (;;) {
    if (const auto found = model.arc_walls.find(id); found != model.arc_walls.end())
      return found->second;
    // Ids outside this range are not journal copies; within it -id - 1 is never negative, so the
    // cast is sound.
    if (!(id >= -999'999'999'999 && id <= -1)) return std::nullopt;
    const edit::Copy* copy = kth_copy(model, static_cast<std::uint64_t>(-id - 1));
    // The source of a copy always has the larger id, so the walk ends.
    if (copy == nullptr || !(copy->element > id)) return std::nullopt;
    id = copy->element;
  }
}

// Goes by the elements present, so a record whose element is gone does not count, while a copy of
// a recorded wall does.
bool has_arc_walls(const Model& model) {
  if (model.arc_walls.empty()) return false;
  for (const auto& [id, element] : model.elements)
    if (arc_wall_record(model, id)) return true;
  return false;
}

// Placements hold x, y and z in feet and an angle in radians; the arc is in millimetres. Points
// turn about the old insertion point and then shift to the new one: from {0, 0, 0, 0} to {10, 0,
// 0, 0} each point moves 3048 mm in x.
std::optional<ArcWall> arc_wall_at_placement(const ArcWall& stored,
                                             const std::optional<std::array<double, 4>>& placed,
                                             const std::array<double, 4>& current) {
  ArcWall out = stored;
  const std::array<double, 4> from = placed.value_or(current);
  // An unmoved wall keeps its stored coordinates exactly, with no rounding from the transform. A
  // missing stored placement counts as unmoved.
  if (from != current) {
    const double turn = current[3] - from[3];
    const PlanPoint o{from[0] * kMillimetresPerFoot, from[1] * kMillimetresPerFoot};
    const PlanPoint n{current[0] * kMillimetresPerFoot, current[1] * kMillimetresPerFoot};
    const double c = std::cos(turn), s = std::sin(turn);
    for (PlanPoint& p : out.points_mm) {
      const double x = p[0] - o[0], y = p[1] - o[1];
      p = {c * x - s * y + n[0], s * x + c * y + n[1]};
    }
    out.base_mm += (current[2] - from[2]) * kMillimetresPerFoot;
  }
  if (out.ifc_key == 0 || !std::isfinite(out.base_mm)) return std::nullopt;
  // Written as a negated comparison so that NaN is refused along with zero and negative values.
  if (!(out.height_mm > 0 && std::isfinite(out.height_mm))) return std::nullopt;
  if (!(out.width_mm > 0 && std::isfinite(out.width_mm))) return std::nullopt;
  // Two finite numbers can still add up to infinity.
  if (!std::isfinite(out.base_mm + out.height_mm)) return std::nullopt;
  const auto& [start, through, end] = out.points_mm;
  const auto arc = arc_from_three_points(start, end, through);
  // Half the width has to stay below the radius, or the inner face would reach the centre: a 200
  // mm wall needs a radius above 100 mm.
  if (!arc || !(arc->radius > out.width_mm / 2)) return std::nullopt;
  return out;
}

std::optional<ArcWall> arc_wall_arc(const Model& model, ElementId id) {
  const Element* element = model.element(id);
  if (element == nullptr) return std::nullopt;
  const auto record = arc_wall_record(model, id);
  // For a copy this is the source's record, so comparing its placement with the copy's own carries
  // the arc to where the copy stands.
  if (!record || !element->insert) return std::nullopt;
  auto arc = arc_wall_at_placement(record->arc, record->insert, *element->insert);
  if (!arc) return std::nullopt;
  if (id >= -999'999'999'999 && id <= -1) {
    // The key the copy's element will have once the save writes it.
    // Held whole by the edit that made the copy; read whole here otherwise.
    const auto held = quelmar::held_whole(model.baseline_bytes());
    if (!held) return std::nullopt;
    const auto next = quelmar::next_free_element_id_for_bytes(held->span());
    if (!next) return std::nullopt;
    std::int64_t key = 0;
    // Copies are numbered on from the next free id: with 5000 free, id -1 gets 5000 and id -3 gets
    // 5002. A sum that overflows gives no arc.
    if (__builtin_add_overflow(*next, -id - 1, &key)) return std::nullopt;
    arc->ifc_key = key;
  }
  return arc;
}

std::optional<ArcWallRenderInfo> arc_wall_render_info(const Model& model, const Element& element) {
  const auto arc = arc_wall_arc(model, element.id);
  if (!arc) return std::nullopt;
  const auto& [start, through, end] = arc->points_mm;
  const auto circle = arc_from_three_points(start, end, through);
  if (!circle) return std::nullopt;
  ArcWallRenderInfo out;
  // Takes the colour from the first part whose leading material run has a known material; if no
  // part does, the default colour stays.
  if (model.catalog.geometry)
    for (const MeshPlacement& part : element.parts) {
      const quelmar::GeometryMesh* mesh = model.mesh(part.mesh_index);
      if (mesh == nullptr || mesh->material_runs.empty()) continue;
      const auto colour =
          model.catalog.geometry->materials.find(mesh->material_runs.front().material_id);
      if (colour == model.catalog.geometry->materials.end()) continue;
      out.colour = {colour->second[0], colour->second[1], colour->second[2], colour->second[3]};
      break;
    }
  out.start = start;
  // Turned from the start by half the sum of both sweeps, so it lies on the circle but need not be
  // the stored through point.
  out.mid = rotated(start, circle->centre, (circle->sweep_to_through + circle->sweep_to_end) / 2);
  out.end = end;
  out.centre = circle->centre;
  out.radius = circle->radius;
  out.width = arc->width_mm;
  out.height = arc->height_mm;
  out.base = arc->base_mm;
  out.ifc_key = arc->ifc_key;
  return out;
}

}  // namespace dorvek
