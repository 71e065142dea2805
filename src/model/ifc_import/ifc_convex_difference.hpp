#pragma once

// Boolean results with a convex solid, for the differences authoring tools
// write to cut walls under stairs and roofs (a wedge or a box as a faceted
// B-rep) and for intersections. The pieces of the first mesh outside (or
// inside) the solid are kept; where the first mesh is itself convex, the
// solid's faces inside it close the result. Faces of the two that lie on
// one plane count as outside where the solids touch from outside there. A
// second operand that is no closed convex solid leaves the first mesh as
// it was.

#include <span>
#include <vector>

#include "src/model/ifc_import/ifc_mesh_basics.hpp"

namespace dorvek {

// The outward planes of a closed convex mesh: one per face, each a point on
// it and its unit normal; none when the mesh is not convex (some corner lies
// outside one of its face planes) or has no volume.
struct IfcPlane {
  IfcVec3 point{};
  IfcVec3 normal{};
};
std::vector<IfcPlane> ifc_convex_planes(std::span<const IfcTriangle> mesh);

// A length well below any modelled detail and above rounding, for deciding
// what lies on a plane, growing with the two meshes' size.
double ifc_on_plane_tolerance(std::span<const IfcTriangle> a, std::span<const IfcTriangle> b);

// `mesh` minus the convex solid `solid`, or `mesh` unchanged when `solid`
// is not convex.
std::vector<IfcTriangle> ifc_subtract_convex(std::span<const IfcTriangle> mesh,
                                             std::span<const IfcTriangle> solid);

// The part two closed meshes share, when one of them is convex: the other
// clipped to it, closed by the convex one's faces inside the other where
// both are convex. Neither convex: `mesh` unchanged.
std::vector<IfcTriangle> ifc_intersect_convex(std::span<const IfcTriangle> mesh,
                                              std::span<const IfcTriangle> solid);

}  // namespace dorvek
