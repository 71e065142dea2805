#pragma once

// Squared distance from a point to a triangle, for the 3D view's picks
// and the point-cloud comparison.

#include <glm/vec3.hpp>

namespace dorvek {

// The squared distance from p to the closest point of the triangle abc,
// found by the triangle's vertex, edge and face regions. The triangle must
// not be degenerate (the face step divides by its area).
double closest_point_triangle_distance_sq(const glm::dvec3& p, const glm::dvec3& a,
                                          const glm::dvec3& b, const glm::dvec3& c);

// As above, but +infinity for a degenerate triangle (|(b - a) × (c - a)|² at
// most 1e-24), so that it never wins a search for the nearest.
double point_triangle_distance_sq(const glm::dvec3& p, const glm::dvec3& a, const glm::dvec3& b,
                                  const glm::dvec3& c);

}  // namespace dorvek
