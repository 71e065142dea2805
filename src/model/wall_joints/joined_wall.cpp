/*
 * Turns a wall's axis, thickness and height into a JoinedWall, or gives nothing when the wall
 * cannot be joined. An element is read as a plain box, from its wall line and single mesh, or else
 * from its drafted layout cut at a height. Every route ends in set_frame, so the same limits on
 * length, slope and size hold for all of them.
 */
#include "src/model/wall_joints/joined_wall.hpp"

#include <cmath>

#include "quelmar/grep_mesh/geometry_mesh.hpp"
#include "src/model/element_build.hpp"
#include "src/model/records/wall_layout.hpp"

namespace dorvek {
namespace {

// Shorter walls take no part in joins: their corners would cross.
constexpr double kShortestJoinedWall = 0.05;

bool finite(double v) { return std::isfinite(v); }

// The frame of the record from an axis; false when it cannot be joined.
bool set_frame(JoinedWall& wall, JoinPoint start, double start_z, JoinPoint end, double end_z,
               double thickness, double height) {
  if (!finite(thickness) || !finite(height) || !(thickness > 0) || !(height > 0)) return false;
  if (!finite(start_z) || !finite(end_z) || !(std::abs(end_z - start_z) <= kJoinMm)) return false;
  const double dx = end[0] - start[0], dy = end[1] - start[1];
  const double length = std::hypot(dx, dy);
  // Also guards the divisions by length below. Ends that are not finite are caught here, through
  // the length.
  if (!finite(length) || !(length >= kShortestJoinedWall)) return false;
  wall.start = start;
  wall.end = end;
  wall.dir = {dx / length, dy / length};
  wall.length = length;
  wall.half_thickness = thickness / 2;
  wall.base = start_z;
  wall.top = start_z + height;
  // n is the left normal scaled to half the thickness: an axis from (0, 0) to (10, 0) of thickness
  // 0.5 has n (0, 0.25), so start-right is (0, -0.25) and start-left (0, 0.25).
  const JoinPoint n{-wall.dir[1] * wall.half_thickness, wall.dir[0] * wall.half_thickness};
  wall.corners = {JoinPoint{start[0] - n[0], start[1] - n[1]},
                  JoinPoint{start[0] + n[0], start[1] + n[1]},
                  JoinPoint{end[0] - n[0], end[1] - n[1]}, JoinPoint{end[0] + n[0], end[1] + n[1]}};
  // Base and height are finite by now, yet their sum can overflow. The wall is already filled in,
  // so a caller must drop it on false.
  return finite(wall.top);
}

// The one material of every run of the mesh; none for a mesh without runs.
// False when the runs name more than one.
bool single_material(const quelmar::GeometryMesh& mesh, std::optional<std::int64_t>& out) {
  out.reset();
  for (const quelmar::MaterialRun& run : mesh.material_runs) {
    // out still holds the earlier material here, so it counts only when true is returned.
    if (out && *out != run.material_id) return false;
    out = run.material_id;
  }
  return true;
}

bool set_line_frame(JoinedWall& wall, const WallLine& line) {
  return set_frame(wall, {line.start[0], line.start[1]}, line.start[2], {line.end[0], line.end[1]},
                   line.end[2], line.thickness, line.height);
}

std::optional<JoinedWall> plain_wall(const Model& model, const Element& element) {
  if (!element.wall_line || element.parts.size() != 1 || !model.catalog.geometry) return {};
  const quelmar::GeometryMesh* mesh = model.mesh(element.parts[0].mesh_index);
  if (mesh == nullptr) return {};
  JoinedWall wall;
  wall.id = element.id;
  if (!single_material(*mesh, wall.material)) return {};
  if (!is_plain_box_wall(element, *model.catalog.geometry)) return {};
  if (!set_line_frame(wall, *element.wall_line)) return {};
  return wall;
}

std::optional<JoinedWall> drafted_wall(const Model& model, const Element& element, double height) {
  const auto found = model.wall_bases.find(element.id);
  if (found == model.wall_bases.end()) return {};
  const std::optional<WallSection> cut = wall_layout_section(found->second.layout, height);
  if (!cut) return {};
  JoinedWall wall;
  wall.id = element.id;
  if (!set_frame(wall, cut->start, cut->base, cut->end, cut->end_base, cut->thickness, cut->height))
    return {};
  wall.cut_openings = cut->cut_openings;
  wall.blocking_openings = cut->blocking_openings;
  return wall;
}

}  // namespace

std::optional<JoinedWall> join_wall_from_element(const Model& model,
                                                 std::optional<std::pair<double, double>> section,
                                                 const Element& element) {
  // A plain box is taken as one even when a section is given, and then carries no opening
  // intervals.
  if (auto wall = plain_wall(model, element)) return wall;
  if (section) return drafted_wall(model, element, section->second);
  return std::nullopt;
}

std::optional<JoinedWall> join_wall_frame(const Element& element) {
  if (!element.wall_line || element.parts.size() != 1) return std::nullopt;
  JoinedWall wall;
  wall.id = element.id;
  if (!set_line_frame(wall, *element.wall_line)) return std::nullopt;
  return wall;
}

std::optional<JoinedWall> plain_join_wall(ElementId id, JoinPoint start, JoinPoint end,
                                          double thickness, double base, double top) {
  JoinedWall wall;
  wall.id = id;
  // One base serves both ends, so the slope test cannot refuse a finite one. A top at or below
  // base gives no positive height and is refused. The frame's top is base + (top - base), which
  // rounding can leave slightly off the given top.
  if (!set_frame(wall, start, base, end, base, thickness, top - base)) return std::nullopt;
  return wall;
}

}  // namespace dorvek
