/*
 * Turns polygon corners into triangles, sums signed volume and looks up curve points. Every
 * triangulated piece passes the degenerate filter before joining the caller's list, so a bad
 * polygon adds fewer triangles, or none, without an error. The point readers report failure as an
 * empty optional. Nothing is kept between calls; the caller holds the list and the read position.
 */
#include "src/model/ifc_import/ifc_mesh_basics.hpp"

#include <cmath>

#include "quelmar/grep_mesh/ear_clipping.hpp"
#include "src/model/ifc_import/ifc_vec3.hpp"

namespace dorvek {
namespace {

using namespace ifc_vec;

bool finite(const IfcVec3& p) {
  return std::isfinite(p[0]) && std::isfinite(p[1]) && std::isfinite(p[2]);
}

}  // namespace

double ifc_enclosed_volume(std::span<const IfcTriangle> mesh) {
  double v = 0;
  // Each term is the signed tetrahedron from the origin to one triangle: corners (1,0,0), (0,1,0),
  // (0,0,1) add 1/6.
  for (const IfcTriangle& t : mesh) v += dot(t[0], cross(t[1], t[2])) / 6;
  return v;
}

void push_nondegenerate_triangle(std::vector<IfcTriangle>& out, const IfcVec3& a, const IfcVec3& b,
                                 const IfcVec3& c) {
  if (!finite(a) || !finite(b) || !finite(c)) return;
  const IfcVec3 n = cross(sub(b, a), sub(c, a));
  // Negated so that a NaN from overflowing products is rejected too.
  if (!(dot(n, n) > 1e-14)) return;
  out.push_back({a, b, c});
}

void triangulate_ifc_polygon(std::vector<IfcTriangle>& out, std::span<const IfcVec3> p) {
  if (p.size() < 3 || p.size() > kMaxIfcPolygonPoints) return;
  if (p.size() == 3) {
    push_nondegenerate_triangle(out, p[0], p[1], p[2]);
    return;
  }
  if (p.size() == 4) {
    push_nondegenerate_triangle(out, p[0], p[1], p[2]);
    push_nondegenerate_triangle(out, p[0], p[2], p[3]);
    return;
  }
  IfcVec3 n{0, 0, 0};
  for (std::size_t i = 0; i < p.size(); ++i) {
    const IfcVec3& a = p[i];
    const IfcVec3& b = p[(i + 1) % p.size()];
    n[0] += (a[1] - b[1]) * (a[2] + b[2]);
    n[1] += (a[2] - b[2]) * (a[0] + b[0]);
    n[2] += (a[0] - b[0]) * (a[1] + b[1]);
  }
  n = normalised_or_zero(n);
  if (!(dot(n, n) >= 1e-12)) return;
  // Keeps the reference well off n, so the cross product below cannot vanish.
  const IfcVec3 reference = std::abs(n[0]) < 0.8 ? IfcVec3{1, 0, 0} : IfcVec3{0, 1, 0};
  const IfcVec3 u = normalised_or_zero(cross(reference, n));
  // u × v equals n, so the polygon runs counter-clockwise in the flat coordinates.
  const IfcVec3 v = normalised_or_zero(cross(n, u));
  std::vector<std::array<double, 2>> flat;
  flat.reserve(p.size());
  for (const IfcVec3& q : p) flat.push_back({dot(u, q), dot(v, q)});
  quelmar::EarClipWorkspace workspace;
  std::vector<std::uint32_t> triples;
  quelmar::ear_clip(flat, {}, workspace, triples);
  for (std::size_t k = 0; k + 2 < triples.size(); k += 3) {
    const IfcVec3& a = p[triples[k]];
    const IfcVec3& b = p[triples[k + 1]];
    const IfcVec3& c = p[triples[k + 2]];
    // Swaps two corners where a triple runs against n, keeping the polygon's winding.
    if (dot(cross(sub(b, a), sub(c, a)), n) >= 0)
      push_nondegenerate_triangle(out, a, b, c);
    else
      push_nondegenerate_triangle(out, a, c, b);
  }
}

std::optional<IfcPoint2> ifc_next_ref_point(std::span<const StepValue> values,
                                            std::size_t& position, const StepFile& file) {
  while (position < values.size()) {
    // Advances before testing, so skipped values are consumed and repeated calls progress.
    const StepValue& v = values[position++];
    const auto id = v.as_ref();
    if (!id) continue;
    if (const auto c = ifc_read_coordinates(file, *id)) return IfcPoint2{(*c)[0], (*c)[1]};
  }
  return std::nullopt;
}

std::optional<IfcPoint2> ifc_indexed_point(std::span<const StepValue> indices,
                                           std::span<const IfcPoint2> points,
                                           std::size_t position) {
  if (position >= indices.size()) return std::nullopt;
  const auto k = indices[position].as_i64();
  // The lower bound is tested before the unsigned cast: with three points, 3 gives points[2],
  // while 0 and 4 give nothing.
  if (!k || *k < 1 || static_cast<std::uint64_t>(*k) > points.size()) return std::nullopt;
  return points[static_cast<std::size_t>(*k - 1)];
}

}  // namespace dorvek
