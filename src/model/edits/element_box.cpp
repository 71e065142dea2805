/*
 * Measures an element's box in a plan frame turned to fit it, then decides whether the element is
 * just that box. The triangles of all parts are first gathered in one list in model millimetres.
 * The largest near-vertical triangle gives the direction, the points projected on it give the
 * extents, and the triangles are then tested against the resulting faces and surface area. The
 * result starts as `NoBox`, so each early return reports that.
 */
#include "src/model/edits/element_box.hpp"

#include <algorithm>
#include <cmath>
#include <limits>
#include <vector>

#include "quelmar/base/units.hpp"
#include "quelmar/grep_mesh/model_geometry.hpp"
#include "quelmar/grep_mesh/transform.hpp"

namespace dorvek {
namespace {

using quelmar::kMillimetresPerFoot;
// A face this near vertical (its normal's z against its area) steers the axis.
constexpr double kVerticalShare = 0.002;
constexpr double kThinnestMm = 0.01;
constexpr double kFaceSlackMm = 1;
// Triangles below this area take no part in the plain-box test.
constexpr double kSmallestAreaMm2 = 0.0001;
// Share of the box's surface by which the triangles' total area may miss it.
constexpr double kSurfaceShare = 0.001;

using Point = std::array<double, 3>;

struct Triangle {
  Point a, b, c;
};

Point cross(const Point& u, const Point& v) {
  return {u[1] * v[2] - u[2] * v[1], u[2] * v[0] - u[0] * v[2], u[0] * v[1] - u[1] * v[0]};
}
Point minus(const Point& p, const Point& q) { return {p[0] - q[0], p[1] - q[1], p[2] - q[2]}; }
double length(const Point& p) { return std::sqrt(p[0] * p[0] + p[1] * p[1] + p[2] * p[2]); }

struct Range {
  // The range starts inverted, so the first finite value taken sets both ends.
  double lo = std::numeric_limits<double>::infinity();
  double hi = -std::numeric_limits<double>::infinity();
  void take(double x) {
    lo = std::min(lo, x);
    hi = std::max(hi, x);
  }
  double extent() const { return hi - lo; }
};

struct Extents {
  Range u, v, z;
};

Extents project(const std::vector<Point>& points, const std::array<double, 2>& axis) {
  Extents e;
  for (const Point& p : points) {
    e.u.take(p[0] * axis[0] + p[1] * axis[1]);
    // `v` runs along the axis turned a quarter turn to the left. `on_a_face` repeats these
    // formulas and must stay in step with them, since it compares its results with these extents.
    e.v.take(-p[0] * axis[1] + p[1] * axis[0]);
    e.z.take(p[2]);
  }
  return e;
}

// Whether all three corners lie within the slack of one face plane.
bool on_a_face(const Triangle& t, const std::array<double, 2>& axis, const Extents& e) {
  const auto u = [&](const Point& p) { return p[0] * axis[0] + p[1] * axis[1]; };
  const auto v = [&](const Point& p) { return -p[0] * axis[1] + p[1] * axis[0]; };
  const auto all = [&](auto coordinate, double plane) {
    return std::abs(coordinate(t.a) - plane) <= kFaceSlackMm &&
           std::abs(coordinate(t.b) - plane) <= kFaceSlackMm &&
           std::abs(coordinate(t.c) - plane) <= kFaceSlackMm;
  };
  const auto z = [](const Point& p) { return p[2]; };
  return all(u, e.u.lo) || all(u, e.u.hi) || all(v, e.v.lo) || all(v, e.v.hi) || all(z, e.z.lo) ||
         all(z, e.z.hi);
}

}  // namespace

ElementBox measure_element_box(const Model& model, const Element& element) {
  ElementBox box;
  if (!model.catalog.geometry) return box;
  const auto& meshes = model.catalog.geometry->meshes;
  std::vector<Point> points;
  std::vector<Triangle> triangles;
  for (const MeshPlacement& part : element.parts) {
    if (part.mesh_index >= meshes.size()) return box;
    const auto& mesh = meshes[part.mesh_index];
    const auto transform = quelmar::Transform::from_array(part.transform);
    // Mesh indices count from the part's own first vertex, so they are offset by the points
    // already gathered.
    const std::size_t first = points.size();
    for (std::size_t i = 0; i + 2 < mesh.positions.size(); i += 3) {
      const auto p =
          transform.apply_point({mesh.positions[i], mesh.positions[i + 1], mesh.positions[i + 2]});
      points.push_back(Point{p[0] * kMillimetresPerFoot, p[1] * kMillimetresPerFoot,
                             p[2] * kMillimetresPerFoot});
    }
    const std::size_t count = points.size() - first;
    for (std::size_t t = 0; t + 2 < mesh.indices.size(); t += 3) {
      const std::uint32_t i0 = mesh.indices[t], i1 = mesh.indices[t + 1], i2 = mesh.indices[t + 2];
      // A corner past the part's vertices is no triangle of it.
      if (i0 >= count || i1 >= count || i2 >= count) continue;
      triangles.push_back({points[first + i0], points[first + i1], points[first + i2]});
    }
  }
  if (triangles.empty()) return box;

  // Stays the x direction when no triangle is near enough to vertical.
  std::array<double, 2> axis{1, 0};
  double best = 0;
  for (const Triangle& t : triangles) {
    const Point c = cross(minus(t.b, t.a), minus(t.c, t.a));
    const double area = length(c) / 2;
    if (area > best && std::abs(c[2]) < kVerticalShare * area) {
      const double plan = std::hypot(c[0], c[1]);
      best = area;
      // The face's horizontal normal turned a quarter turn, which runs along the face: a normal
      // towards (0, -1) gives the axis (1, 0). `plan` is above zero here, as the area is and z
      // holds only a sliver of the normal.
      axis = {-c[1] / plan, c[0] / plan};
    }
  }
  Extents e = project(points, axis);
  // Single triangles are compared, so a long side cut into many small ones can lose to an end
  // face. An extent of 200 along and 4000 across is then swapped by turning the axis, and the
  // points are projected anew.
  if (e.v.extent() > e.u.extent()) {
    axis = {-axis[1], axis[0]};
    e = project(points, axis);
  }
  const double along = e.u.extent(), across = e.v.extent(), height = e.z.extent();
  if (!std::isfinite(along) || !std::isfinite(across) || !std::isfinite(height) ||
      std::min({along, across, height}) <= kThinnestMm)
    return box;

  const double mid_u = (e.u.lo + e.u.hi) / 2, mid_v = (e.v.lo + e.v.hi) / 2;
  // Turns the middle back from the box's frame into plan: axis (0, 1) with `mid_u` 5 and `mid_v` 2
  // gives (-2, 5).
  box.centre = {mid_u * axis[0] - mid_v * axis[1], mid_u * axis[1] + mid_v * axis[0]};
  box.axis = axis;
  box.size = {along, across};
  box.base_z = e.z.lo;
  box.height = height;

  // A box of 4000 x 200 x 3000 has a surface of 26,800,000, so the total may be off by less than
  // 26,800.
  const double surface = 2 * (along * across + along * height + across * height);
  double total = 0;
  bool plain = true;
  for (const Triangle& t : triangles) {
    const double area = length(cross(minus(t.b, t.a), minus(t.c, t.a))) / 2;
    if (!(area >= kSmallestAreaMm2)) continue;
    total += area;
    if (!on_a_face(t, axis, e)) plain = false;
  }
  // Both tests are needed: a box lacking a face has all its triangles on face planes but too
  // little area, while a recess can keep the area close and still leave triangles off the planes.
  box.shape = plain && std::abs(total - surface) < kSurfaceShare * surface
                  ? ElementBoxShape::PlainBox
                  : ElementBoxShape::NotPlain;
  return box;
}

}  // namespace dorvek
