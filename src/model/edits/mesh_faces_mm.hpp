#pragma once

// Faces given in millimetres for meshes that store feet: the shapes of rooms,
// terrain and parametric objects are worked out in the plan's millimetres,
// and converting each corner once here keeps every caller free of the factor.

#include <array>
#include <span>

#include "src/model/edits/mesh_builder.hpp"

namespace dorvek {

using PointMm = std::array<double, 3>;
using PlanPointMm = std::array<double, 2>;

// One triangle a, b, c in this winding with its unit face normal; a face
// whose normal has a squared length below 1e-8 (no area) is left out.
void mesh_add_triangle_mm(MeshBuilder& mesh, const PointMm& a, const PointMm& b, const PointMm& c);

// One quad p0, p1, p2, p3 as the triangles (p0, p1, p2) and (p0, p2, p3),
// with one unit normal; left out like a triangle without area.
void mesh_add_face_quad_mm(MeshBuilder& mesh, const PointMm& p0, const PointMm& p1,
                           const PointMm& p2, const PointMm& p3);

// An upright prism over a plan polygon from `bottom_mm` to `top_mm`: the
// polygon is turned counter-clockwise, its caps come from ear clipping (the
// bottom reversed so that it faces down) and one side quad stands on every
// edge. Nothing for fewer than 3 points; a failed triangulation leaves the
// caps out.
void mesh_add_prism_mm(MeshBuilder& mesh, std::span<const PlanPointMm> polygon, double bottom_mm,
                       double top_mm);

// Twice the signed area of a plan polygon (positive counter-clockwise).
double shoelace_sum(std::span<const PlanPointMm> polygon);

}  // namespace dorvek
