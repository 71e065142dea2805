/*
 * Works out where the layers of a compound wall meet when a plan cuts it, and whether those bands
 * run on into the wall joined at an end. The main function checks the wall step by step, returning
 * nothing at the first condition that fails, and otherwise fills a frame with its origin at the
 * wall's start, one axis along it and one across. The plan's edges are then converted into that
 * frame. The corner functions work on two such results and rely on end_neighbors, which is set
 * only for an unmoved wall described by its own record.
 */
#include "src/model/edits/compound_wall_bands.hpp"

#include <algorithm>
#include <cmath>

#include "quelmar/grep_mesh/element_facts_lookup.hpp"
#include "quelmar/grep_mesh/model_geometry.hpp"

namespace dorvek {
namespace {

double dot(const PlanPoint& a, const PlanPoint& b) { return a[0] * b[0] + a[1] * b[1]; }

// Needs w.start, w.direction and w.normal to be set already. The two axes are perpendicular unit
// vectors, so lengths in millimetres survive the change of frame.
WallPoint to_wall(const CompoundWallBands& w, const PlanPoint& p) {
  const PlanPoint d{p[0] - w.start[0], p[1] - w.start[1]};
  return {dot(d, w.direction), dot(d, w.normal)};
}

}  // namespace

// Points beyond the shorter list are ignored, and two empty lists count as unmoved. The comparison
// is negated so that a NaN coordinate counts as moved.
bool points_moved(std::span<const PlanPoint> a, std::span<const PlanPoint> b) {
  const std::size_t n = std::min(a.size(), b.size());
  for (std::size_t i = 0; i < n; ++i)
    if (!(std::hypot(a[i][0] - b[i][0], a[i][1] - b[i][1]) < 0.1)) return true;
  return false;
}

std::optional<CompoundWallBands> compound_wall_bands(const Model& model, const Element& wall,
                                                     ElementId info_key, double cut_height,
                                                     std::span<const PlanEdge> edges,
                                                     std::span<const PlanEdge> cut_outline) {
  if (wall.ifc.size() < 7 || !wall.ifc.starts_with("IFCWALL")) return std::nullopt;
  // A cut exactly at the wall's foot misses it, while one exactly at its top still counts.
  if (!(wall.lo[2] < cut_height && cut_height <= wall.hi[2])) return std::nullopt;
  const quelmar::ModelGeometry* catalog = model.catalog.geometry.get();
  if (catalog == nullptr || !wall.type_id) return std::nullopt;
  const quelmar::ElementInfo* info = quelmar::find_info(*catalog, info_key);
  const quelmar::CompoundTypeInfo* type = quelmar::find_compound_type(*catalog, *wall.type_id);
  if (info == nullptr || type == nullptr || !type->simple_layer_stack) return std::nullopt;
  const auto& layers = type->layers;
  if (layers.size() < 2) return std::nullopt;
  CompoundWallBands w;
  w.element = wall.id;
  w.type_id = wall.type_id;
  // Layer widths and axis points are stored in feet; 304.8 turns them into millimetres.
  for (const auto& layer : layers) w.thickness += layer.width_ft * 304.8;
  if (!info->wall_axis) return std::nullopt;
  const auto& axis = *info->wall_axis;
  const std::array<PlanPoint, 2> stored{PlanPoint{axis[0][0] * 304.8, axis[0][1] * 304.8},
                                        PlanPoint{axis[1][0] * 304.8, axis[1][1] * 304.8}};
  // The wall's own line, when it has one, takes precedence over the catalogue's axis; the
  // difference between them decides below whether the recorded neighbours still apply.
  std::array<PlanPoint, 2> used = stored;
  if (wall.wall_line)
    used = {PlanPoint{wall.wall_line->start[0] * 304.8, wall.wall_line->start[1] * 304.8},
            PlanPoint{wall.wall_line->end[0] * 304.8, wall.wall_line->end[1] * 304.8}};
  const bool moved = points_moved(stored, used);
  w.start = used[0];
  w.end = used[1];
  const double dx = used[1][0] - used[0][0], dy = used[1][1] - used[0][1];
  w.length = std::hypot(dx, dy);
  // Guards the division below; written so that a NaN length is refused as well.
  if (!(std::isfinite(w.length) && w.length > 0)) return std::nullopt;
  w.direction = {dx / w.length, dy / w.length};
  if (!info->wall_flipped) return std::nullopt;
  // For a wall running along (1, 0) the normal is (0, 1), or (0, -1) when flipped. The layers are
  // laid out from the side this normal points to.
  w.normal = *info->wall_flipped ? PlanPoint{w.direction[1], -w.direction[0]}
                                 : PlanPoint{-w.direction[1], w.direction[0]};
  // Layers of 100, 200 and 50 mm make a thickness of 350, so u starts at 175 and the boundaries
  // fall at 75 and -125. Neighbouring layers with the same function and material get no line
  // between them.
  double u = w.thickness / 2;
  for (std::size_t i = 0; i + 1 < layers.size(); ++i) {
    u -= layers[i].width_ft * 304.8;
    if (layers[i + 1].function != layers[i].function ||
        layers[i + 1].material_id != layers[i].material_id)
      w.boundaries.push_back(u);
  }
  if (w.boundaries.empty()) return std::nullopt;
  w.face_segments.reserve(edges.size() + cut_outline.size());
  for (const PlanEdge& e : edges)
    if (e.face) w.face_segments.push_back({to_wall(w, e.a), to_wall(w, e.b)});
  for (const PlanEdge& e : cut_outline)
    w.face_segments.push_back({to_wall(w, e.a), to_wall(w, e.b)});
  // Both outer faces must show up in the drawing, each as a segment lying within 0.1 mm of the
  // face and running more than 0.1 mm along the wall. Otherwise the computed bands would not fit
  // the drawn outline.
  for (const double face : {-w.thickness / 2, w.thickness / 2}) {
    const bool drawn =
        std::any_of(w.face_segments.begin(), w.face_segments.end(), [&](const WallSegment& s) {
          return std::abs(s[0][1] - face) <= 0.1 && std::abs(s[1][1] - face) <= 0.1 &&
                 std::abs(s[0][0] - s[1][0]) > 0.1;
        });
    if (!drawn) return std::nullopt;
  }
  w.all_segments.reserve(edges.size());
  for (const PlanEdge& e : edges) w.all_segments.push_back({to_wall(w, e.a), to_wall(w, e.b)});
  // This is a pointer into the catalogue's record, not a copy, so the result must not outlive that
  // record.
  if (!moved && info_key == wall.id) w.end_neighbors = &info->wall_end_neighbors();
  return w;
}

std::optional<ElementId> corner_partner(const CompoundWallBands& w, int end) {
  if (w.end_neighbors == nullptr) return std::nullopt;
  const auto& list = end == 0 ? w.end_neighbors->first : w.end_neighbors->second;
  if (list.size() != 1) return std::nullopt;
  return list.front();
}

// Looks for the end of n within 0.2 mm of this wall's end, its start being tried first, and then
// requires n to name this wall as its sole neighbour there.
bool turns_corner(const CompoundWallBands& w, int end, const CompoundWallBands& n) {
  const PlanPoint& p = end == 0 ? w.start : w.end;
  int b = -1;
  if (std::hypot(n.start[0] - p[0], n.start[1] - p[1]) <= 0.2)
    b = 0;
  else if (std::hypot(n.end[0] - p[0], n.end[1] - p[1]) <= 0.2)
    b = 1;
  if (b < 0 || n.end_neighbors == nullptr) return false;
  const auto& back = b == 0 ? n.end_neighbors->first : n.end_neighbors->second;
  if (back.size() != 1 || back.front() != w.element || n.type_id != w.type_id) return false;
  // The cross product of two unit directions is the sine of the angle between them, so walls in
  // one line, or nearly so, make no corner.
  if (std::abs(n.direction[1] * w.direction[0] - w.direction[1] * n.direction[0]) < 1e-6)
    return false;
  // The signs turn each direction so that it points away from the corner. Take w from (0, 0) to
  // (10, 0) with normal (0, 1) and n from (10, 0) to (10, 10) with normal (-1, 0): at w's end s1
  // and s2 are both 1, so the bands continue. With n's normal reversed, s2 is -1 and they don't.
  const double e1 = b == 0 ? 1 : -1, e2 = end == 0 ? 1 : -1;
  const double s1 = e1 * dot(w.normal, n.direction);
  const double s2 = e2 * dot(n.normal, w.direction);
  return s1 * s2 > 0;
}

const CompoundWallBands* corner_continuation(
    const CompoundWallBands& w, int end,
    const std::unordered_map<ElementId, CompoundWallBands>& plan_walls) {
  const auto partner = corner_partner(w, end);
  if (!partner) return nullptr;
  const auto found = plan_walls.find(*partner);
  if (found == plan_walls.end()) return nullptr;
  // The pointer refers to the entry in plan_walls and is good only while that entry stays in the
  // table.
  return turns_corner(w, end, found->second) ? &found->second : nullptr;
}

}  // namespace dorvek
