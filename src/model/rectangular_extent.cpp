// The smallest plan rectangle around an element's placed vertices, found
// over the edge directions of their convex hull (the smallest one always
// has a side along a hull edge), with the vertical range; the element's
// axis is the rectangle's longer side.

#include "src/model/rectangular_extent.hpp"

#include <algorithm>
#include <cmath>
#include <optional>
#include <vector>

#include "quelmar/base/units.hpp"
#include "quelmar/grep_mesh/model_geometry.hpp"
#include "quelmar/grep_mesh/transform.hpp"
#include "src/model/model.hpp"

namespace dorvek {
namespace {

using quelmar::kMillimetresPerFoot;
constexpr double kOnFaceMm = 1.0;  // how far off a face a vertex still counts as on it

using P2 = std::array<double, 2>;

double cross(const P2& o, const P2& a, const P2& b) {
  return (a[0] - o[0]) * (b[1] - o[1]) - (a[1] - o[1]) * (b[0] - o[0]);
}

// Andrew's monotone chain; collinear points are dropped.
std::vector<P2> convex_hull(std::vector<P2> points) {
  std::sort(points.begin(), points.end());
  points.erase(std::unique(points.begin(), points.end()), points.end());
  if (points.size() < 3) return points;
  std::vector<P2> hull(2 * points.size());
  std::size_t k = 0;
  for (const P2& p : points) {
    while (k >= 2 && cross(hull[k - 2], hull[k - 1], p) <= 0) --k;
    hull[k++] = p;
  }
  for (std::size_t i = points.size() - 1, lower = k + 1; i-- > 0;) {
    while (k >= lower && cross(hull[k - 2], hull[k - 1], points[i]) <= 0) --k;
    hull[k++] = points[i];
  }
  hull.resize(k - 1);
  return hull;
}

P2 canonical(P2 axis) {
  if (axis[0] < 0 || (axis[0] == 0 && axis[1] < 0)) return {-axis[0], -axis[1]};
  return axis;
}

}  // namespace

std::optional<RectangularExtent> Model::rectangular_extent(const Element& element) const {
  if (!catalog.geometry) return std::nullopt;
  const auto& meshes = catalog.geometry->meshes;
  std::vector<quelmar::Vec3> points;
  std::vector<std::array<std::size_t, 3>> triangles;
  for (const MeshPlacement& part : element.parts) {
    if (part.mesh_index >= meshes.size()) continue;
    const quelmar::GeometryMesh& mesh = meshes[part.mesh_index];
    const auto transform = quelmar::Transform::from_array(part.transform);
    const std::size_t first = points.size();
    for (std::size_t i = 0; i + 2 < mesh.positions.size(); i += 3) {
      quelmar::Vec3 p =
          transform.apply_point({mesh.positions[i], mesh.positions[i + 1], mesh.positions[i + 2]});
      for (double& v : p) v *= kMillimetresPerFoot;
      points.push_back(p);
    }
    for (std::size_t t = 0; t + 2 < mesh.indices.size(); t += 3) {
      const std::array<std::size_t, 3> tri{first + mesh.indices[t], first + mesh.indices[t + 1],
                                           first + mesh.indices[t + 2]};
      if (std::all_of(tri.begin(), tri.end(), [&](std::size_t i) { return i < points.size(); }))
        triangles.push_back(tri);
    }
  }
  // A vertex that is no number has no place in a box: such a mesh is not
  // usable.
  if (points.empty() || !std::all_of(points.begin(), points.end(), [](const quelmar::Vec3& p) {
        return std::isfinite(p[0]) && std::isfinite(p[1]) && std::isfinite(p[2]);
      }))
    return std::nullopt;

  std::vector<P2> plan;
  plan.reserve(points.size());
  double z_lo = points.front()[2], z_hi = z_lo;
  for (const auto& p : points) {
    plan.push_back({p[0], p[1]});
    z_lo = std::min(z_lo, p[2]);
    z_hi = std::max(z_hi, p[2]);
  }
  const std::vector<P2> hull = convex_hull(std::move(plan));

  // The rectangle along each hull edge; the smallest area wins, the first
  // on a tie.
  struct Fit {
    P2 axis;
    double lo_u, hi_u, lo_v, hi_v;
  };
  auto fit_along = [&](P2 axis) {
    Fit f{axis, INFINITY, -INFINITY, INFINITY, -INFINITY};
    for (const P2& p : hull) {
      const double u = p[0] * axis[0] + p[1] * axis[1];
      const double v = -p[0] * axis[1] + p[1] * axis[0];
      f.lo_u = std::min(f.lo_u, u), f.hi_u = std::max(f.hi_u, u);
      f.lo_v = std::min(f.lo_v, v), f.hi_v = std::max(f.hi_v, v);
    }
    return f;
  };
  std::optional<Fit> best;
  for (std::size_t i = 0; i < hull.size(); ++i) {
    const P2& a = hull[i];
    const P2& b = hull[(i + 1) % hull.size()];
    const double length = std::hypot(b[0] - a[0], b[1] - a[1]);
    if (!(length > 0)) continue;
    const Fit f = fit_along({(b[0] - a[0]) / length, (b[1] - a[1]) / length});
    if (!best || (f.hi_u - f.lo_u) * (f.hi_v - f.lo_v) <
                     (best->hi_u - best->lo_u) * (best->hi_v - best->lo_v))
      best = f;
  }
  if (!best) best = fit_along({1, 0});  // one plan point
  // The axis runs along the longer side.
  if (best->hi_v - best->lo_v > best->hi_u - best->lo_u)
    best = fit_along({-best->axis[1], best->axis[0]});
  const P2 axis = canonical(best->axis);
  const Fit fit = fit_along(axis);

  RectangularExtent extent;
  extent.axis = axis;
  const double mid_u = (fit.lo_u + fit.hi_u) / 2, mid_v = (fit.lo_v + fit.hi_v) / 2;
  extent.centre = {mid_u * axis[0] - mid_v * axis[1], mid_u * axis[1] + mid_v * axis[0]};
  extent.length = fit.hi_u - fit.lo_u;
  extent.width = fit.hi_v - fit.lo_v;
  extent.bottom = z_lo;
  extent.height = z_hi - z_lo;

  // Each triangle must lie wholly on one of the six faces.
  auto on_face = [&](const std::array<std::size_t, 3>& tri, int face) {
    return std::all_of(tri.begin(), tri.end(), [&](std::size_t i) {
      const auto& p = points[i];
      const double u = p[0] * axis[0] + p[1] * axis[1];
      const double v = -p[0] * axis[1] + p[1] * axis[0];
      const double value[6] = {u - fit.lo_u, fit.hi_u - u, v - fit.lo_v,
                               fit.hi_v - v, p[2] - z_lo,  z_hi - p[2]};
      return std::abs(value[face]) <= kOnFaceMm;
    });
  };
  extent.exact = std::all_of(triangles.begin(), triangles.end(), [&](const auto& tri) {
    for (int face = 0; face < 6; ++face)
      if (on_face(tri, face)) return true;
    return false;
  });
  return extent;
}

}  // namespace dorvek
