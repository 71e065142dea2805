#pragma once

// Triangles of IFC representation items: extrusions of profiles, swept
// disks, faceted boundary representations and surface models, polygonal and
// triangulated face sets, mapped (instanced) items and boolean results
// (clipping by half spaces; differences by convex cutters through their
// planes, by other closed solids through a general mesh difference), and
// the attribute-driven extrusions of IFC 2.0. Other item kinds give
// nothing; the solids and surfaces among them are noted, so the import can
// say what it could not read.
//
// Mapped items and booleans nest: a hostile or broken file can nest them
// without end, refer to itself, or share one map so that every level doubles
// the work. Items nested deeper than kMaxIfcItemDepth are dropped, and an
// element whose items ask for more than kMaxIfcItemVisits visits or
// kMaxIfcElementTriangles triangles loses its geometry; both are recorded on
// the accumulator, so the import can say so instead of hanging or refusing
// the whole file.

#include <cstdint>
#include <optional>
#include <span>
#include <string_view>
#include <unordered_map>
#include <utility>
#include <vector>

#include "src/model/ifc_import/ifc_mesh_basics.hpp"
#include "src/model/ifc_import/ifc_mesh_difference.hpp"
#include "src/model/ifc_import/ifc_placement.hpp"
#include "src/model/ifc_import/ifc_profiles.hpp"
#include "src/model/ifc_import/step_file.hpp"

namespace dorvek {

inline constexpr unsigned kMaxIfcItemDepth = 16;
inline constexpr std::uint64_t kMaxIfcItemVisits = 50'000;
inline constexpr std::size_t kMaxIfcElementTriangles = 2'000'000;

// The geometry of one element while its items are read, in the file's
// units and the element's coordinates.
struct IfcMeshAccumulator {
  std::vector<IfcTriangle> triangles;
  std::optional<std::uint32_t> colour;  // of the first styled item met; never replaced
  std::uint64_t visits = 0;             // items looked at, nested ones included
  std::uint64_t visit_limit = kMaxIfcItemVisits;
  bool too_deep = false;     // some items lay below the depth limit
  bool over_budget = false;  // visits or triangles ran past their cap
  // What the cuts by non-convex solids may still spend, and how many were
  // left uncut (a cutter that is no closed solid, or the work ran out).
  std::uint64_t difference_work = kMaxIfcDifferenceWork;
  std::uint64_t cuts_left_whole = 0;
  // Classes of the solid and surface items met that no reader here meshes,
  // with their counts; names point into the entity table.
  std::vector<std::pair<std::string_view, std::uint64_t>> unread;
};

// Counts `count` more items of class `kind` that gave no geometry.
void note_unread_ifc_item(IfcMeshAccumulator& accumulator, std::string_view kind,
                          std::uint64_t count = 1);

// Appends the item's triangles (mapped by `t`) and takes its colour from
// `item_colours` when the accumulator has none. Callers start at depth 0.
void mesh_ifc_item(const StepFile& file, std::uint32_t item, const IfcTransform& t,
                   const std::unordered_map<std::uint32_t, std::uint32_t>& item_colours,
                   IfcMeshAccumulator& accumulator, unsigned depth = 0);

// The faces of a closed or open shell or connected face set (polygon loops).
void mesh_ifc_face_set(const StepFile& file, std::uint32_t id, const IfcTransform& t,
                       std::vector<IfcTriangle>& out);

// The parts of the triangles where (p − o) · n ≤ 1e-7.
std::vector<IfcTriangle> clip_triangles_by_plane(std::span<const IfcTriangle> triangles,
                                                 const IfcVec3& o, const IfcVec3& n);

std::vector<IfcVec3> ifc_read_point_list_3d(const StepFile& file, std::uint32_t id);

// The closed shell of a profile extruded by `direction` × `depth`, mapped by
// `t`; faces wound outwards also for a negative height.
void mesh_extruded_profile(const IfcProfile& profile, const IfcVec3& direction, double depth,
                           const IfcTransform& t, std::vector<IfcTriangle>& out);
void mesh_extrusion_sides(const IfcTransform& t, const IfcVec3& extrusion, bool reversed,
                          std::span<const IfcPoint2> loop, std::vector<IfcTriangle>& out);

}  // namespace dorvek
