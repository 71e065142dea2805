#pragma once

// Triangle lists of the IFC geometry readers: the filter that keeps only
// usable triangles, the triangulation of one planar polygon face, and two
// point readers of curve definitions.

#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <vector>

#include "src/model/ifc_import/ifc_placement.hpp"
#include "src/model/ifc_import/step_file.hpp"

namespace dorvek {

using IfcPoint2 = std::array<double, 2>;
// Three corners in winding order.
using IfcTriangle = std::array<IfcVec3, 3>;

// Polygons with more corners than this give no triangles: ear clipping is
// quadratic, and no real face comes near it.
inline constexpr std::size_t kMaxIfcPolygonPoints = 65536;

// Appends (a, b, c) when all nine coordinates are finite and the squared
// length of (b - a) × (c - a) is above 1e-14.
void push_nondegenerate_triangle(std::vector<IfcTriangle>& out, const IfcVec3& a, const IfcVec3& b,
                                 const IfcVec3& c);

// The volume the triangles enclose as a closed surface wound outwards
// (negative when wound inwards), by the divergence theorem.
double ifc_enclosed_volume(std::span<const IfcTriangle> mesh);

// The triangles of one planar polygon (corners in order, not closed): a
// triangle or a fan of two for three or four corners, else ear clipping in
// the plane of the Newell normal, every triangle wound like the polygon.
void triangulate_ifc_polygon(std::vector<IfcTriangle>& out, std::span<const IfcVec3> points);

// The x and y of the next referenced point of a list of trimming values,
// advancing `position` past it; values that name no point are passed over.
std::optional<IfcPoint2> ifc_next_ref_point(std::span<const StepValue> values,
                                            std::size_t& position, const StepFile& file);

// The point that the (1-based) index at `position` of an index list names.
std::optional<IfcPoint2> ifc_indexed_point(std::span<const StepValue> indices,
                                           std::span<const IfcPoint2> points, std::size_t position);

}  // namespace dorvek
