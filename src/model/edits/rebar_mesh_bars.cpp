/*
 * Lays two crossing layers of bars as flat-faced prisms. Each bar becomes a ring of offsets, the
 * ring a prism, and the prism a set of polygons; mesh_add_polygon alone writes the buffers and
 * converts millimetres to feet. The spacing and sides are checked before the first bar, so a
 * refusal leaves the builder as it was.
 */
#include "src/model/edits/rebar_mesh_bars.hpp"

#include <cmath>
#include <numbers>
#include <vector>

#include "quelmar/base/units.hpp"
#include "src/i18n/tr.hpp"

namespace dorvek {
namespace {

using quelmar::kMillimetresPerFoot;
// At eight sides a bar takes 48 vertices: two caps of 8 and eight sides of 4.
constexpr int kBarSides = 8;

MeshPoint add(const MeshPoint& p, const MeshPoint& q) {
  return {p[0] + q[0], p[1] + q[1], p[2] + q[2]};
}
MeshPoint sub(const MeshPoint& p, const MeshPoint& q) {
  return {p[0] - q[0], p[1] - q[1], p[2] - q[2]};
}
MeshPoint scaled(const MeshPoint& p, double k) { return {p[0] * k, p[1] * k, p[2] * k}; }
MeshPoint cross(const MeshPoint& p, const MeshPoint& q) {
  return {p[1] * q[2] - p[2] * q[1], p[2] * q[0] - p[0] * q[2], p[0] * q[1] - p[1] * q[0]};
}
double length(const MeshPoint& p) { return std::hypot(p[0], p[1], p[2]); }
// A zero or non-finite length gives the zero vector instead of a division by zero, so a face whose
// first three corners are in line gets a zero normal.
MeshPoint unit(const MeshPoint& p) {
  const double l = length(p);
  return l > 0 && std::isfinite(l) ? scaled(p, 1 / l) : MeshPoint{0, 0, 0};
}

}  // namespace

// The fan covers the face correctly only if the points are convex and lie in one plane.
void mesh_add_polygon(MeshBuilder& mesh, std::span<const MeshPoint> points) {
  if (points.size() < 3) return;
  const MeshPoint n = unit(cross(sub(points[1], points[0]), sub(points[2], points[0])));
  // Taken before anything is pushed: with 30 floats present the new face starts at vertex 10, and
  // a quad adds triangles 10, 11, 12 and 10, 12, 13.
  const auto base = static_cast<std::uint32_t>(mesh.positions.size() / 3);
  for (const MeshPoint& p : points)
    for (int k = 0; k < 3; ++k) {
      mesh.positions.push_back(static_cast<float>(p[k] / kMillimetresPerFoot));
      mesh.normals.push_back(static_cast<float>(n[k]));
    }
  for (std::uint32_t k = 1; k + 1 < points.size(); ++k) {
    mesh.indices.push_back(base);
    mesh.indices.push_back(base + k);
    mesh.indices.push_back(base + k + 1);
  }
}

void mesh_add_prism(MeshBuilder& mesh, const MeshPoint& start, const MeshPoint& end,
                    std::span<const MeshPoint> profile) {
  const auto n = profile.size();
  if (n < 3) return;
  std::vector<MeshPoint> cap;
  // Walking the profile backwards makes the start cap face away from the end.
  for (std::size_t k = n; k-- > 0;) cap.push_back(add(start, profile[k]));
  mesh_add_polygon(mesh, cap);
  cap.clear();
  for (std::size_t k = 0; k < n; ++k) cap.push_back(add(end, profile[k]));
  mesh_add_polygon(mesh, cap);
  for (std::size_t k = 0; k < n; ++k) {
    const MeshPoint& o = profile[k];
    const MeshPoint& next = profile[(k + 1) % n];
    const MeshPoint side[] = {add(start, o), add(start, next), add(end, next), add(end, o)};
    mesh_add_polygon(mesh, side);
  }
}

void mesh_add_cylinder(MeshBuilder& mesh, const MeshPoint& start, const MeshPoint& end,
                       double diameter_mm, int sides) {
  const double r = diameter_mm / 2;
  const MeshPoint d = unit(sub(end, start));
  // Any axis not nearly along the bar gives its cross-section a frame.
  const MeshPoint reference = std::abs(d[2]) > 0.9 ? MeshPoint{1, 0, 0} : MeshPoint{0, 0, 1};
  // The cross product is shorter than 1 unless the two are perpendicular, so it is normalised
  // before taking the radius. u1, u2 and d are right-handed, which gives the counter-clockwise
  // ring mesh_add_prism needs.
  const MeshPoint u1 = scaled(unit(cross(d, reference)), r);
  const MeshPoint u2 = cross(d, u1);
  std::vector<MeshPoint> ring;
  for (int k = 0; k < sides; ++k) {
    const double angle = 2 * std::numbers::pi * k / sides;
    ring.push_back(add(scaled(u1, std::cos(angle)), scaled(u2, std::sin(angle))));
  }
  mesh_add_prism(mesh, start, end, ring);
}

std::expected<void, std::string> build_rebar_mesh_bars(MeshBuilder& mesh, const MeshPoint& origin,
                                                       const MeshPoint& a, const MeshPoint& b,
                                                       double spacing_mm) {
  const double la = length(a), lb = length(b);
  // A zero spacing gives an infinite or NaN quotient here, which the test below refuses before the
  // cast to int. The negated comparisons there catch NaN too.
  const double wanted_a = std::ceil((la - kIntervalSlackMm) / spacing_mm);
  const double wanted_b = std::ceil((lb - kIntervalSlackMm) / spacing_mm);
  if (!(spacing_mm > 0) || !(la > 0) || !(lb > 0) || !std::isfinite(wanted_a) ||
      !std::isfinite(wanted_b) || wanted_a > kMaxRebarIntervals || wanted_b > kMaxRebarIntervals)
    return std::unexpected(std::string(
        tr("Проверьте длину и шаг. В одном направлении допускается до 1024 интервалов.")));
  // A side shorter than the slack rounds to zero intervals, and the minimum of one keeps the
  // divisions below valid.
  const int count_a = std::max(1, static_cast<int>(wanted_a));
  const int count_b = std::max(1, static_cast<int>(wanted_b));
  // The count along b places the bars that run along a. A 1000 mm side at 300 mm spacing gives 4
  // intervals, so five bars 250 mm apart.
  for (int i = 0; i <= count_b; ++i) {
    const MeshPoint from = add(origin, scaled(b, static_cast<double>(i) / count_b));
    mesh_add_cylinder(mesh, from, add(from, a), kRebarDiameterMm, kBarSides);
  }
  // One diameter between the axes lets the layers touch without cutting into each other. Swapping
  // a and b would move the second layer to the opposite side.
  const MeshPoint lift = scaled(unit(cross(a, b)), kRebarDiameterMm);
  for (int j = 0; j <= count_a; ++j) {
    const MeshPoint from = add(add(origin, scaled(a, static_cast<double>(j) / count_a)), lift);
    mesh_add_cylinder(mesh, from, add(from, b), kRebarDiameterMm, kBarSides);
  }
  return {};
}

}  // namespace dorvek
