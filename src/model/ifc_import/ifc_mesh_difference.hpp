#pragma once

// The difference of two closed triangle meshes of any shape, for the boolean
// results whose cutter is no convex solid: an extruded L- or U-shaped
// profile, a stair's stepped void, a cutter that is itself a boolean.
//
// Each mesh's triangles are split along the planes of the other's triangles
// that reach them, so that no piece crosses the other's surface. A piece
// then bounds the result where, by the two meshes' winding numbers a little
// off its middle, the result lies on one side of it and not on the other;
// it is turned to face out of the result. So the body keeps what lies
// outside the cutter, the cutter's faces inside the body close the cut,
// faces of both on one plane come out once or not at all, and meshes that
// are several solids laid over one another (a union) count as one solid.
//
// The work grows with the pieces times the other's triangles, so it is
// bounded; a cut that would need more, or a cutter that is not closed, gives
// nothing and the caller keeps the body whole.

#include <cstdint>
#include <optional>
#include <span>
#include <vector>

#include "src/model/ifc_import/ifc_mesh_basics.hpp"

namespace dorvek {

// Splits and winding-number terms the differences of one element may spend
// together: well above any wall or slab cut by a few stepped or notched
// cutters, well below a second of work.
inline constexpr std::uint64_t kMaxIfcDifferenceWork = 20'000'000;

// `mesh` minus the closed solid `solid`, taking its work from `work_left`;
// nothing when `solid` is not closed and wound one way, or the work would
// run past what is left (which is then spent). Where `mesh` is not closed
// itself, the cut is left open (its surface outside `solid` only).
std::optional<std::vector<IfcTriangle>> ifc_subtract_solid(std::span<const IfcTriangle> mesh,
                                                           std::span<const IfcTriangle> solid,
                                                           std::uint64_t& work_left);

// `body` minus the closed solid `cutter`, in place: by the cutter's planes
// where both are convex, else by the general difference (work taken from
// `work_left`), else, for a convex cutter, by its planes with the cut left
// open. False, and the body as it was, when the cutter is neither convex
// nor a closed solid or the work ran out.
bool ifc_cut_out(std::vector<IfcTriangle>& body, std::span<const IfcTriangle> cutter,
                 std::uint64_t& work_left);

// A box standing for the half space beyond the plane through `o` with
// normal `n`, reaching well past `mesh` on every side, so that subtracting
// it closes the cut that clipping by the plane leaves open.
std::vector<IfcTriangle> ifc_half_space_box(std::span<const IfcTriangle> mesh, const IfcVec3& o,
                                            const IfcVec3& n);

// Whether the mesh can bound a solid: its faces' area vectors sum to
// nothing, as they do for any closed surface wound one way, T-junctions
// left by earlier cuts included (an edge match would refuse those), and it
// encloses some volume.
bool ifc_mesh_encloses(std::span<const IfcTriangle> mesh);

}  // namespace dorvek
