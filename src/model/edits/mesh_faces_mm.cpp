/*
 * Turns triangles, quads and upright prisms given in double-precision millimetres into float feet
 * appended to a MeshBuilder. A prism is broken into triangles for its caps and quads for its
 * sides, which go through the same two functions that callers use for single faces. The normal is
 * worked out in millimetres before any corner is converted, and a face that yields none leaves the
 * mesh untouched.
 */
#include "src/model/edits/mesh_faces_mm.hpp"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <optional>
#include <vector>

#include "quelmar/base/units.hpp"
#include "quelmar/grep_mesh/ear_clipping.hpp"

namespace dorvek {
namespace {

using quelmar::kFeetPerMillimetre;

PointMm minus(const PointMm& a, const PointMm& b) {
  return {a[0] - b[0], a[1] - b[1], a[2] - b[2]};
}

PointMm cross(const PointMm& u, const PointMm& w) {
  return {u[1] * w[2] - u[2] * w[1], u[2] * w[0] - u[0] * w[2], u[0] * w[1] - u[1] * w[0]};
}

// The unit normal, or none for a face without area.
std::optional<MeshCorner> unit_normal(const PointMm& n) {
  // `n` is a cross product, so for one triangle its length is twice the area in square
  // millimetres: legs of 0.001 and 0.01 mm give 1e-5, squared 1e-10, and no normal. The negated
  // comparison also turns away NaN, and the finite test an overflow to infinity.
  const double squared = n[0] * n[0] + n[1] * n[1] + n[2] * n[2];
  if (!(squared >= 1e-8) || !std::isfinite(squared)) return std::nullopt;
  const double length = std::sqrt(squared);
  return MeshCorner{static_cast<float>(n[0] / length), static_cast<float>(n[1] / length),
                    static_cast<float>(n[2] / length)};
}

MeshCorner feet(const PointMm& p) {
  return {static_cast<float>(p[0] * kFeetPerMillimetre),
          static_cast<float>(p[1] * kFeetPerMillimetre),
          static_cast<float>(p[2] * kFeetPerMillimetre)};
}

}  // namespace

void mesh_add_triangle_mm(MeshBuilder& mesh, const PointMm& a, const PointMm& b, const PointMm& c) {
  const auto normal = unit_normal(cross(minus(b, a), minus(c, a)));
  if (!normal) return;
  // Taken before the corners go in: 12 stored floats are 4 vertices, so the new triangle is 4, 5,
  // 6.
  const auto first = static_cast<std::uint32_t>(mesh.positions.size() / 3);
  for (const PointMm* p : {&a, &b, &c}) {
    const MeshCorner corner = feet(*p);
    mesh.positions.insert(mesh.positions.end(), corner.begin(), corner.end());
    mesh.normals.insert(mesh.normals.end(), normal->begin(), normal->end());
  }
  mesh.indices.insert(mesh.indices.end(), {first, first + 1, first + 2});
}

void mesh_add_face_quad_mm(MeshBuilder& mesh, const PointMm& p0, const PointMm& p1,
                           const PointMm& p2, const PointMm& p3) {
  // The sum of both triangles' normals: a quad that is not quite planar still
  // gets the direction it mostly faces.
  const PointMm n1 = cross(minus(p1, p0), minus(p2, p0));
  const PointMm n2 = cross(minus(p2, p0), minus(p3, p0));
  const auto normal = unit_normal({n1[0] + n2[0], n1[1] + n2[1], n1[2] + n2[2]});
  if (!normal) return;
  mesh_add_quad(mesh, {feet(p0), feet(p1), feet(p2), feet(p3)}, *normal);
}

// The square from (0, 0) to (2, 2) walked counter-clockwise sums to 8, twice its area of 4; an
// empty polygon gives 0.
double shoelace_sum(std::span<const PlanPointMm> polygon) {
  double sum = 0;
  for (std::size_t k = 0; k < polygon.size(); ++k) {
    const PlanPointMm& p = polygon[k];
    const PlanPointMm& q = polygon[(k + 1) % polygon.size()];
    sum += p[0] * q[1] - q[0] * p[1];
  }
  return sum;
}

void mesh_add_prism_mm(MeshBuilder& mesh, std::span<const PlanPointMm> polygon, double bottom_mm,
                       double top_mm) {
  if (polygon.size() < 3) return;
  std::vector<PlanPointMm> ring(polygon.begin(), polygon.end());
  // The windings below face outward only for a counter-clockwise ring with the top above the
  // bottom, and the clipped indices refer to `ring` after this turn.
  if (shoelace_sum(ring) < 0) std::reverse(ring.begin(), ring.end());
  quelmar::EarClipWorkspace workspace;
  std::vector<std::uint32_t> triangles;
  quelmar::ear_clip(ring, {}, workspace, triangles);
  auto at = [&](std::uint32_t i, double z) { return PointMm{ring[i][0], ring[i][1], z}; };
  for (std::size_t t = 0; t + 2 < triangles.size(); t += 3) {
    const std::uint32_t i0 = triangles[t], i1 = triangles[t + 1], i2 = triangles[t + 2];
    mesh_add_triangle_mm(mesh, at(i0, bottom_mm), at(i2, bottom_mm), at(i1, bottom_mm));
    mesh_add_triangle_mm(mesh, at(i0, top_mm), at(i1, top_mm), at(i2, top_mm));
  }
  // The remainder joins the last point to the first. Two equal neighbouring points make a quad
  // without area, which is dropped.
  for (std::uint32_t k = 0; k < ring.size(); ++k) {
    const auto next = static_cast<std::uint32_t>((k + 1) % ring.size());
    mesh_add_face_quad_mm(mesh, at(k, bottom_mm), at(next, bottom_mm), at(next, top_mm),
                          at(k, top_mm));
  }
}

}  // namespace dorvek
