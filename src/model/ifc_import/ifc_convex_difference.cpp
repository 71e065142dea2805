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

// Whether a triangle lies on the plane and faces the other way: the two
// solids touch there from outside, and the face stays the mesh's own.
bool faces_away_on(const IfcTriangle& t, const IfcPlane& q, double eps) {
  for (const IfcVec3& p : t)
    if (std::abs(dot(sub(p, q.point), q.normal)) > eps) return false;
  return dot(cross(sub(t[1], t[0]), sub(t[2], t[0])), q.normal) < 0;
}

// Moves the triangles of `from` that touch plane `q` from outside into `to`.
void take_touching(std::vector<IfcTriangle>& from, const IfcPlane& q, double eps,
                   std::vector<IfcTriangle>& to) {
  const auto touching = std::stable_partition(
      from.begin(), from.end(), [&](const IfcTriangle& t) { return !faces_away_on(t, q, eps); });
  to.insert(to.end(), touching, from.end());
  from.erase(touching, from.end());
}

}  // namespace

std::vector<IfcTriangle> ifc_subtract_convex(std::span<const IfcTriangle> mesh,
                                             std::span<const IfcTriangle> solid) {
  const std::vector<IfcPlane> cutter = ifc_convex_planes(solid);
  if (cutter.empty()) return {mesh.begin(), mesh.end()};
  const double eps = ifc_on_plane_tolerance(mesh, solid);
  // What lies beyond any one plane of the cutter is outside it; what is
  // inside or on all of them is cut away (a face of the mesh on the
  // cutter's boundary goes with the cutter).
  std::vector<IfcTriangle> kept, inside(mesh.begin(), mesh.end());
  for (const IfcPlane& q : cutter) {
    if (inside.empty()) break;
    const IfcVec3 beyond = add(q.point, scale(q.normal, eps));
    const auto outside = clip_triangles_by_plane(inside, beyond, scale(q.normal, -1));
    kept.insert(kept.end(), outside.begin(), outside.end());
    inside = clip_triangles_by_plane(inside, beyond, q.normal);
    take_touching(inside, q, eps, kept);
  }
  // The cut face: the cutter's faces strictly inside the mesh, turned to
  // face into the cutter, where the mesh is convex and so bounded by its
  // planes.
  const std::vector<IfcPlane> body = ifc_convex_planes(mesh);
  if (!body.empty())
    for (const IfcTriangle& t : solid) {
      std::vector<IfcTriangle> piece{t};
      for (const IfcPlane& q : body)
        piece = clip_triangles_by_plane(piece, sub(q.point, scale(q.normal, eps)), q.normal);
      if (piece.empty()) continue;
      const IfcVec3 wound = cross(sub(t[1], t[0]), sub(t[2], t[0]));
      // The face's outward normal is its plane's among the cutter's.
      const auto plane = std::find_if(cutter.begin(), cutter.end(), [&](const IfcPlane& q) {
        return std::abs(dot(sub(t[0], q.point), q.normal)) <= eps &&
               std::abs(dot(normalised_or_zero(wound), q.normal)) > 1 - 1e-6;
      });
      const bool outward = plane != cutter.end() && dot(wound, plane->normal) > 0;
      for (IfcTriangle& p : piece) {
        if (outward) std::swap(p[1], p[2]);
        kept.push_back(p);
      }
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
