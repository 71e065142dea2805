#pragma once

// The solids the placed building objects are made of, in millimetres (the
// builder holds feet): upright boxes turned in plan, upright frustums and
// straight sweeps of a closed profile. Each is closed and faces outward on
// its own, so an object made of several stays closed.

#include <array>
#include <span>

#include "src/model/edits/mesh_faces_mm.hpp"

namespace dorvek {

// An upright box `length` along the unit plan direction `d` and `width`
// across it, centred on `at`, from `z0` to `z1` (at least 1 mm high).
void mesh_add_plan_box_mm(MeshBuilder& mesh, const PlanPointMm& at, const PlanPointMm& d,
                          double length, double width, double z0, double z1);

// An upright frustum of `segments` flat sides around `at`, radius `r0` at
// `z0` and `r1` at `z1`, with both caps.
void mesh_add_frustum_mm(MeshBuilder& mesh, const PlanPointMm& at, double z0, double z1, double r0,
                         double r1, int segments);

// A closed latitude-longitude ellipsoid around `centre` with the radii
// `r` along x, y and z: `segments` (at least 8) around, `rings` (at least
// 4) bands from pole to pole, each pole one point.
void mesh_add_ellipsoid_mm(MeshBuilder& mesh, const PointMm& centre, const PointMm& r, int segments,
                           int rings);

// A closed profile (counter-clockwise in its own axes) swept straight from
// `start` to `end`: profile point (u, v) lies at start + u·axis1 + v·axis2.
// axis1 × axis2 must point from `start` to `end` for the faces to turn out.
void mesh_sweep_profile_mm(MeshBuilder& mesh, std::span<const PlanPointMm> profile,
                           const PointMm& start, const PointMm& end, const PointMm& axis1,
                           const PointMm& axis2);

}  // namespace dorvek
