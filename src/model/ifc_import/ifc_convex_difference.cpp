#include "src/model/ifc_import/ifc_convex_difference.hpp"

#include <algorithm>
#include <cmath>

#include "src/model/ifc_import/ifc_item_geometry.hpp"
#include "src/model/ifc_import/ifc_vec3.hpp"

namespace dorvek {

using namespace ifc_vec;

std::vector<IfcPlane> ifc_convex_planes(std::span<const IfcTriangle> mesh) {
  if (mesh.size() < 4) return {};
  IfcVec3 centre{0, 0, 0}, lo = mesh[0][0], hi = mesh[0][0];
  for (const IfcTriangle& t : mesh)
    for (const IfcVec3& p : t) {
      centre = add(centre, scale(p, 1.0 / (3.0 * static_cast<double>(mesh.size()))));
      for (int k = 0; k < 3; ++k) {
        lo[k] = std::min(lo[k], p[k]);
        hi[k] = std::max(hi[k], p[k]);
      }
    }
  const double size = std::hypot(hi[0] - lo[0], hi[1] - lo[1], hi[2] - lo[2]);
  if (!std::isfinite(size) || !(size > 0)) return {};
  const double tolerance = 1e-6 * size;
  std::vector<IfcPlane> planes;
  for (const IfcTriangle& t : mesh) {
    IfcVec3 n = normalised_or_zero(cross(sub(t[1], t[0]), sub(t[2], t[0])));
    if (dot(n, n) < 0.5) continue;  // a sliver has no plane of its own
    // Outward is away from the middle, whatever the face's winding.
    if (dot(sub(centre, t[0]), n) > 0) n = scale(n, -1);
    if (!(dot(sub(centre, t[0]), n) < -tolerance)) return {};  // no volume
    const bool known = std::any_of(planes.begin(), planes.end(), [&](const IfcPlane& q) {
      return dot(q.normal, n) > 1 - 1e-9 &&
             std::abs(dot(sub(t[0], q.point), q.normal)) <= tolerance;
    });
    if (!known) planes.push_back({t[0], n});
  }
  for (const IfcPlane& q : planes)
    for (const IfcTriangle& t : mesh)
      for (const IfcVec3& p : t)
        if (dot(sub(p, q.point), q.normal) > tolerance) return {};
  return planes.size() >= 4 ? planes : std::vector<IfcPlane>{};
}

// Past the clipping's own 1e-7.
double ifc_on_plane_tolerance(std::span<const IfcTriangle> a, std::span<const IfcTriangle> b) {
  IfcVec3 lo{INFINITY, INFINITY, INFINITY}, hi{-INFINITY, -INFINITY, -INFINITY};
  for (const auto part : {a, b})
    for (const IfcTriangle& t : part)
      for (const IfcVec3& p : t)
        for (int k = 0; k < 3; ++k) {
          lo[k] = std::min(lo[k], p[k]);
          hi[k] = std::max(hi[k], p[k]);
        }
  return 1e-6 + 1e-9 * std::hypot(hi[0] - lo[0], hi[1] - lo[1], hi[2] - lo[2]);
}

namespace {

// A convex planar polygon, corners in winding order.
using Polygon = std::vector<IfcVec3>;

// The part of a convex polygon where (p − o) · n ≤ 1e-7, as
// clip_triangles_by_plane cuts a triangle; empty when under three corners.
Polygon clip_polygon(const Polygon& polygon, const IfcVec3& o, const IfcVec3& n) {
  Polygon out;
  out.reserve(polygon.size() + 1);
  for (std::size_t i = 0; i < polygon.size(); ++i) {
    const IfcVec3& pi = polygon[i];
    const IfcVec3& pj = polygon[i + 1 == polygon.size() ? 0 : i + 1];
    const double si = dot(sub(pi, o), n), sj = dot(sub(pj, o), n);
    const auto crossing = [&] {
      const double t = si / (si - sj);
      return add(scale(pi, 1 - t), scale(pj, t));
    };
    if (si <= 1e-7) {
      out.push_back(pi);
      if (sj > 1e-7) out.push_back(crossing());
    } else if (sj <= 1e-7) {
      out.push_back(crossing());
    }
  }
  if (out.size() < 3) out.clear();
  return out;
}

void push_fan(const Polygon& polygon, std::vector<IfcTriangle>& out) {
  for (std::size_t k = 1; k + 1 < polygon.size(); ++k)
    push_nondegenerate_triangle(out, polygon[0], polygon[k], polygon[k + 1]);
}

// Whether a polygon lies on the plane and faces the other way: the two
// solids touch there from outside, and the face stays the mesh's own.
bool faces_away_on(const Polygon& polygon, const IfcPlane& q, double eps) {
  IfcVec3 area{0, 0, 0};
  for (std::size_t k = 0; k < polygon.size(); ++k) {
    if (std::abs(dot(sub(polygon[k], q.point), q.normal)) > eps) return false;
    area = add(area, cross(polygon[k], polygon[k + 1 == polygon.size() ? 0 : k + 1]));
  }
  return dot(area, q.normal) < 0;
}

bool faces_away_on(const IfcTriangle& t, const IfcPlane& q, double eps) {
  return faces_away_on(Polygon(t.begin(), t.end()), q, eps);
}

// Moves the triangles of `from` that touch plane `q` from outside into `to`.
void take_touching(std::vector<IfcTriangle>& from, const IfcPlane& q, double eps,
                   std::vector<IfcTriangle>& to) {
  const auto touching = std::stable_partition(
      from.begin(), from.end(), [&](const IfcTriangle& t) { return !faces_away_on(t, q, eps); });
  to.insert(to.end(), touching, from.end());
  from.erase(touching, from.end());
}

// The polygon clipped to the inside of every plane, or empty.
Polygon inside_all(Polygon polygon, const std::vector<IfcPlane>& planes, double shift) {
  for (const IfcPlane& q : planes) {
    if (polygon.empty()) break;
    polygon = clip_polygon(polygon, add(q.point, scale(q.normal, shift)), q.normal);
  }
  return polygon;
}

}  // namespace

std::vector<IfcTriangle> ifc_subtract_convex(std::span<const IfcTriangle> mesh,
                                             std::span<const IfcTriangle> solid) {
  const std::vector<IfcPlane> cutter = ifc_convex_planes(solid);
  if (cutter.empty()) return {mesh.begin(), mesh.end()};
  const double eps = ifc_on_plane_tolerance(mesh, solid);
  IfcVec3 lo{INFINITY, INFINITY, INFINITY}, hi{-INFINITY, -INFINITY, -INFINITY};
  for (const IfcTriangle& t : solid)
    for (const IfcVec3& p : t)
      for (int k = 0; k < 3; ++k) {
        lo[k] = std::min(lo[k], p[k]);
        hi[k] = std::max(hi[k], p[k]);
      }
  // What lies beyond any one plane of the cutter is outside it; what is
  // inside or on all of them is cut away (a face of the mesh on the
  // cutter's boundary goes with the cutter). Each triangle is clipped as
  // one polygon, so that what is left inside stays one piece however many
  // planes cut it: a round opening of a hundred sides leaves a ring of a
  // hundred pieces around it, not thousands.
  std::vector<IfcTriangle> kept;
  for (const IfcTriangle& t : mesh) {
    bool apart = false;
    for (int k = 0; k < 3 && !apart; ++k)
      apart = std::max({t[0][k], t[1][k], t[2][k]}) < lo[k] - eps ||
              std::min({t[0][k], t[1][k], t[2][k]}) > hi[k] + eps;
    if (apart) {
      kept.push_back(t);  // nowhere near the cutter
      continue;
    }
    Polygon inside(t.begin(), t.end());
    for (const IfcPlane& q : cutter) {
      if (inside.empty()) break;
      const IfcVec3 beyond = add(q.point, scale(q.normal, eps));
      push_fan(clip_polygon(inside, beyond, scale(q.normal, -1)), kept);
      inside = clip_polygon(inside, beyond, q.normal);
      if (!inside.empty() && faces_away_on(inside, q, eps)) {
        push_fan(inside, kept);
        inside.clear();
      }
    }
  }
  // The cut face: the cutter's faces strictly inside the mesh, turned to
  // face into the cutter, where the mesh is convex and so bounded by its
  // planes.
  const std::vector<IfcPlane> body = ifc_convex_planes(mesh);
  if (!body.empty())
    for (const IfcTriangle& t : solid) {
      const Polygon piece = inside_all(Polygon(t.begin(), t.end()), body, -eps);
      if (piece.empty()) continue;
      const IfcVec3 wound = cross(sub(t[1], t[0]), sub(t[2], t[0]));
      // The face's outward normal is its plane's among the cutter's.
      const auto plane = std::find_if(cutter.begin(), cutter.end(), [&](const IfcPlane& q) {
        return std::abs(dot(sub(t[0], q.point), q.normal)) <= eps &&
               std::abs(dot(normalised_or_zero(wound), q.normal)) > 1 - 1e-6;
      });
      const bool outward = plane != cutter.end() && dot(wound, plane->normal) > 0;
      const std::size_t from = kept.size();
      push_fan(piece, kept);
      if (outward)
        for (std::size_t k = from; k < kept.size(); ++k) std::swap(kept[k][1], kept[k][2]);
    }
  return kept;
}

namespace {

// The parts of `triangles` inside every plane (on them included).
std::vector<IfcTriangle> clip_inside(std::vector<IfcTriangle> triangles,
                                     const std::vector<IfcPlane>& planes, double eps) {
  for (const IfcPlane& q : planes) {
    if (triangles.empty()) break;
    triangles = clip_triangles_by_plane(triangles, add(q.point, scale(q.normal, eps)), q.normal);
  }
  return triangles;
}

}  // namespace

std::vector<IfcTriangle> ifc_intersect_convex(std::span<const IfcTriangle> mesh,
                                              std::span<const IfcTriangle> solid) {
  const std::vector<IfcPlane> solid_planes = ifc_convex_planes(solid);
  const std::vector<IfcPlane> mesh_planes = ifc_convex_planes(mesh);
  const double eps = ifc_on_plane_tolerance(mesh, solid);
  if (solid_planes.empty() && mesh_planes.empty()) return {mesh.begin(), mesh.end()};
  std::vector<IfcTriangle> out;
  if (!solid_planes.empty()) {
    out = clip_inside({mesh.begin(), mesh.end()}, solid_planes, eps);
    std::vector<IfcTriangle> touching;
    for (const IfcPlane& q : solid_planes) take_touching(out, q, eps, touching);
  }
  if (!mesh_planes.empty()) {
    // The other's faces strictly inside, so that a face both share counts once.
    auto faces = clip_inside({solid.begin(), solid.end()}, mesh_planes, -eps);
    out.insert(out.end(), faces.begin(), faces.end());
  }
  return out;
}

}  // namespace dorvek
