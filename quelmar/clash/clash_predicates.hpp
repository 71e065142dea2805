#pragma once

// The exact geometric routines the pair test decides clash kinds with, in
// feet and 64-bit throughout. All are pure; none allocates except the node
// stack of `mesh_contains_point`.

#include <array>
#include <optional>
#include <utility>

#include "quelmar/clash/clash_geometry.hpp"

namespace quelmar {

// Inside the element's closed mesh: p within its bounds (inclusive) and at
// least two of three fixed, slightly skewed rays crossing an odd number of
// triangles. The skew keeps rays off edges and vertices of axis-aligned
// meshes; the vote tolerates one ray slipping through a crack or a missing
// face.
bool mesh_contains_point(const Vec3& p, const ClashElement& element);

// A point on the crossing of T and U when each has vertices more than
// `tolerance` on both sides of the other's plane and the two crossing
// intervals overlap by more than `tolerance`; none otherwise (touching,
// coplanar, parallel or degenerate triangles).
std::optional<Vec3> triangles_intersect(const ClashTriangle& t, const ClashTriangle& u,
                                        double tolerance);

// Where the triangle's edges cross a plane, given the signed distances of
// its vertices to it. A point not found stays at the origin.
std::array<Vec3, 2> plane_crossing_segment(const ClashTriangle& t, const Vec3& distances);

// The least distance between the two triangles, 0 when they cross, and the
// midpoint of the two closest points (a crossing point when they cross).
std::pair<double, Vec3> triangle_distance(const ClashTriangle& t, const ClashTriangle& u);

}  // namespace quelmar
