/*
 * Appends closed solids to a mesh builder the caller owns, one face at a time. The box converts
 * its sizes to feet itself and hands over to the segment box builder, while the frustum, ellipsoid
 * and sweep work in millimetres and pass their corners to the face helpers ending in _mm.
 * Neighbouring faces compute a shared corner by the same formula, so their edges match without any
 * stored vertex list. Corner order decides which way a face turns, so it must be kept when a face
 * is changed.
 */
#include "src/model/edits/parametric_shapes.hpp"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <numbers>
#include <vector>

#include "quelmar/base/units.hpp"
#include "quelmar/grep_mesh/ear_clipping.hpp"

namespace dorvek {
namespace {

using quelmar::kFeetPerMillimetre;

}  // namespace

void mesh_add_plan_box_mm(MeshBuilder& mesh, const PlanPointMm& at, const PlanPointMm& d,
                          double length, double width, double z0, double z1) {
  const double half = length / 2;
  // The base height goes in twice, once per end, which keeps the box level. A z1 at or below z0
  // still gives a 1 mm box standing on z0.
  mesh_add_segment_box(
      mesh,
      {(at[0] - half * d[0]) * kFeetPerMillimetre, (at[1] - half * d[1]) * kFeetPerMillimetre},
      {(at[0] + half * d[0]) * kFeetPerMillimetre, (at[1] + half * d[1]) * kFeetPerMillimetre},
      z0 * kFeetPerMillimetre, z0 * kFeetPerMillimetre, std::max(z1 - z0, 1.0) * kFeetPerMillimetre,
      width * kFeetPerMillimetre);
}

void mesh_add_frustum_mm(MeshBuilder& mesh, const PlanPointMm& at, double z0, double z1, double r0,
                         double r1, int segments) {
  // Two sides enclose no volume, so smaller counts become a triangular frustum.
  const int n = std::max(segments, 3);
  auto ring = [&](int k, double r, double z) {
    const double angle = 2 * std::numbers::pi * k / n;
    return PointMm{at[0] + r * std::cos(angle), at[1] + r * std::sin(angle), z};
  };
  const PointMm bottom{at[0], at[1], z0}, top{at[0], at[1], z1};
  for (int k = 0; k < n; ++k) {
    // The last side wraps to corner 0 instead of computing a full turn, whose rounded sine would
    // miss the first corner by a hair.
    const int next = (k + 1) % n;
    // The bottom cap takes next before k to face down; the top cap takes them the other way round
    // to face up.
    mesh_add_triangle_mm(mesh, bottom, ring(next, r0, z0), ring(k, r0, z0));
    mesh_add_triangle_mm(mesh, top, ring(k, r1, z1), ring(next, r1, z1));
    mesh_add_face_quad_mm(mesh, ring(k, r0, z0), ring(next, r0, z0), ring(next, r1, z1),
                          ring(k, r1, z1));
  }
}

void mesh_add_ellipsoid_mm(MeshBuilder& mesh, const PointMm& centre, const PointMm& r, int segments,
                           int rings) {
  const int n = std::max(segments, 8), m = std::max(rings, 4);
  // Each pole is one point, so that the bands' first and last triangles
  // meet there exactly.
  const PointMm south{centre[0], centre[1], centre[2] - r[2]};
  const PointMm north{centre[0], centre[1], centre[2] + r[2]};
  // Point k of latitude ring i. With four bands, rings 1, 2 and 3 lie at -45, 0 and 45 degrees; k
  // equal to n wraps to longitude 0, which closes each band.
  auto at = [&](int i, int k) {
    if (i == 0) return south;
    if (i == m) return north;
    const double lat = -std::numbers::pi / 2 + std::numbers::pi * i / m;
    const double lon = 2 * std::numbers::pi * (k % n) / n;
    return PointMm{centre[0] + r[0] * std::cos(lat) * std::cos(lon),
                   centre[1] + r[1] * std::cos(lat) * std::sin(lon),
                   centre[2] + r[2] * std::sin(lat)};
  };
  for (int i = 0; i < m; ++i)
    for (int k = 0; k < n; ++k) {
      // Bands touching a pole are triangles, since a quad there would have two corners in one
      // point.
      if (i == 0)
        mesh_add_triangle_mm(mesh, south, at(1, k + 1), at(1, k));
      else if (i == m - 1)
        mesh_add_triangle_mm(mesh, at(i, k), at(i, k + 1), north);
      else
        mesh_add_face_quad_mm(mesh, at(i, k), at(i, k + 1), at(i + 1, k + 1), at(i + 1, k));
    }
}

void mesh_sweep_profile_mm(MeshBuilder& mesh, std::span<const PlanPointMm> profile,
                           const PointMm& start, const PointMm& end, const PointMm& axis1,
                           const PointMm& axis2) {
  if (profile.size() < 3) return;
  // The axes are not normalised, so their lengths scale the profile.
  auto at = [&](const PointMm& base, const PlanPointMm& p) {
    return PointMm{base[0] + p[0] * axis1[0] + p[1] * axis2[0],
                   base[1] + p[0] * axis1[1] + p[1] * axis2[1],
                   base[2] + p[0] * axis1[2] + p[1] * axis2[2]};
  };
  quelmar::EarClipWorkspace workspace;
  std::vector<std::uint32_t> triangles;
  // One triangulation serves both ends; its indices refer to profile points, three to a triangle.
  quelmar::ear_clip(profile, {}, workspace, triangles);
  for (std::size_t t = 0; t + 2 < triangles.size(); t += 3) {
    const PlanPointMm &a = profile[triangles[t]], &b = profile[triangles[t + 1]],
                      &c = profile[triangles[t + 2]];
    // Swapping b and c turns the start cap away from the end cap.
    mesh_add_triangle_mm(mesh, at(start, a), at(start, c), at(start, b));
    mesh_add_triangle_mm(mesh, at(end, a), at(end, b), at(end, c));
  }
  for (std::size_t k = 0; k < profile.size(); ++k) {
    const PlanPointMm& p = profile[k];
    const PlanPointMm& q = profile[(k + 1) % profile.size()];
    mesh_add_face_quad_mm(mesh, at(start, p), at(start, q), at(end, q), at(end, p));
  }
}

}  // namespace dorvek
