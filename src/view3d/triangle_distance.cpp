/*
 * Finds the closest point of a triangle by testing its corner and edge regions with dot products
 * and falling back to the face, behind a wrapper that first sorts out triangles with almost no
 * area.
 */
#include "src/view3d/triangle_distance.hpp"

#include <limits>

#include <glm/geometric.hpp>

namespace dorvek {

using DVec3 = glm::dvec3;

double closest_point_triangle_distance_sq(const DVec3& p, const DVec3& a, const DVec3& b,
                                          const DVec3& c) {
  const DVec3 ab = b - a, ac = c - a, ap = p - a;
  const double d1 = glm::dot(ab, ap), d2 = glm::dot(ac, ap);
  auto d2_to = [&](const DVec3& q) { return glm::dot(p - q, p - q); };
  if (d1 <= 0 && d2 <= 0) return d2_to(a);
  const DVec3 bp = p - b;
  const double d3 = glm::dot(ab, bp), d4 = glm::dot(ac, bp);
  if (d3 >= 0 && d4 <= d3) return d2_to(b);
  // vc, vb and va are the unscaled barycentric weights of c, b and a; one at or below zero points
  // to the edge opposite that corner.
  const double vc = d1 * d4 - d3 * d2;
  // For a (0,0,0), b (4,0,0), c (0,4,0) and p (2,-3,0), d1 = 8 and d3 = -8, so the closest point
  // lies halfway along ab and the result is 9.
  if (vc <= 0 && d1 >= 0 && d3 <= 0) return d2_to(a + ab * (d1 / (d1 - d3)));
  const DVec3 cp = p - c;
  const double d5 = glm::dot(ab, cp), d6 = glm::dot(ac, cp);
  if (d6 >= 0 && d5 <= d6) return d2_to(c);
  const double vb = d5 * d2 - d1 * d6;
  if (vb <= 0 && d2 >= 0 && d6 <= 0) return d2_to(a + ac * (d2 / (d2 - d6)));
  const double va = d3 * d6 - d5 * d4;
  if (va <= 0 && (d4 - d3) >= 0 && (d5 - d6) >= 0)
    return d2_to(b + (c - b) * ((d4 - d3) / ((d4 - d3) + (d5 - d6))));
  const double denom = 1.0 / (va + vb + vc);
  return d2_to(a + ab * (vb * denom) + ac * (vc * denom));
}

double point_triangle_distance_sq(const DVec3& p, const DVec3& a, const DVec3& b, const DVec3& c) {
  const DVec3 n = glm::cross(b - a, c - a);
  if (glm::dot(n, n) <= 1e-24) return std::numeric_limits<double>::infinity();
  return closest_point_triangle_distance_sq(p, a, b, c);
}

}  // namespace dorvek
