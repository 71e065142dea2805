/*
 * Measures a triangle mesh and the parameter-space loops that faces are cut from, by plain
 * geometry and with no state kept between calls. check_mesh goes over the vertices first, since
 * the triangle pass needs their welded ids to recognise an edge shared by two faces. loops_area is
 * the independent figure to hold a face's mesh area against: it nests loops with a
 * point-in-polygon test and adds their shoelace areas.
 */
#include "quelmar/grep_mesh/mesh_checks.hpp"

#include <algorithm>
#include <cmath>
#include <unordered_map>

#include "quelmar/grep_mesh/edge_key_set.hpp"

namespace quelmar {

namespace {

// The multiply between the xors makes the order of the coordinates count, so cells (1, 2, 3) and
// (3, 2, 1) mix differently. The last shift folds high bits into the low ones.
struct GridHash {
  std::size_t operator()(const std::array<std::int64_t, 3>& k) const {
    std::uint64_t h = static_cast<std::uint64_t>(k[0]) * 0x9E3779B97F4A7C15ull;
    h = (h ^ static_cast<std::uint64_t>(k[1])) * 0xBF58476D1CE4E5B9ull;
    h = (h ^ static_cast<std::uint64_t>(k[2])) * 0x94D049BB133111EBull;
    return static_cast<std::size_t>(h ^ (h >> 31));
  }
};

// Even-odd test: flips once for each edge crossed by a ray from p towards +x. Comparing with > at
// both ends counts a vertex at p's height once and keeps horizontal edges from reaching the
// division by zero. An empty loop contains nothing.
bool inside(const FaceLoop& poly, const ParamPoint& p) {
  bool in = false;
  for (std::size_t i = 0, j = poly.size() - 1; i < poly.size(); j = i++) {
    const ParamPoint &a = poly[j], &b = poly[i];
    if ((a[1] > p[1]) != (b[1] > p[1]) &&
        p[0] < a[0] + (p[1] - a[1]) * (b[0] - a[0]) / (b[1] - a[1]))
      in = !in;
  }
  return in;
}

// Shoelace sum, positive for counterclockwise loops; the modulo joins the last point to the first.
double signed_area(const FaceLoop& p) {
  double s = 0;
  for (std::size_t i = 0; i < p.size(); ++i) {
    const ParamPoint &a = p[i], &b = p[(i + 1) % p.size()];
    s += (a[0] * b[1] - b[0] * a[1]);
  }
  return s / 2;
}

}  // namespace

MeshCheck check_mesh(const GeometryMesh& mesh) {
  MeshCheck out;
  const std::uint32_t n = mesh.vertex_count();
  for (std::uint32_t v = 0; v < n; ++v)
    for (int c = 0; c < 3; ++c)
      if (!std::isfinite(mesh.positions[3 * v + c])) {
        // Leaving the loop here counts a vertex once, however many of its coordinates are bad.
        ++out.non_finite_vertices;
        break;
      }
  // Weld on a 1e-4 ft grid: neighbouring faces lift their shared edge
  // points through different surfaces, so they meet within rounding, not
  // bit for bit.
  std::unordered_map<std::array<std::int64_t, 3>, std::uint32_t, GridHash> weld;
  weld.reserve(n);
  std::vector<std::uint32_t> id(n);
  for (std::uint32_t v = 0; v < n; ++v) {
    std::array<std::int64_t, 3> p{};
    for (int c = 0; c < 3; ++c) p[c] = std::llround(double{mesh.positions[3 * v + c]} * kWeldGrid);
    // A new cell takes the next number and a known cell keeps its first one. For example, x =
    // 0.12344 and x = 0.12341 both round to 1234 and share an id if y and z match too.
    id[v] = weld.try_emplace(p, static_cast<std::uint32_t>(weld.size())).first->second;
  }
  std::unordered_map<std::uint64_t, std::uint32_t> edge_uses;
  for (std::size_t t = 0; t + 2 < mesh.indices.size(); t += 3) {
    const std::uint32_t i[3] = {mesh.indices[t], mesh.indices[t + 1], mesh.indices[t + 2]};
    // Must come before positions and id are read. The skipped triangle adds no area and no edge
    // uses, so its neighbours' edges may count as open.
    if (i[0] >= n || i[1] >= n || i[2] >= n) {
      ++out.indices_out_of_range;
      continue;
    }
    double p[3][3];
    for (int k = 0; k < 3; ++k)
      for (int c = 0; c < 3; ++c) p[k][c] = mesh.positions[3 * i[k] + c];
    const double u[3] = {p[1][0] - p[0][0], p[1][1] - p[0][1], p[1][2] - p[0][2]};
    const double w[3] = {p[2][0] - p[0][0], p[2][1] - p[0][1], p[2][2] - p[0][2]};
    const double x = u[1] * w[2] - u[2] * w[1], y = u[2] * w[0] - u[0] * w[2],
                 z = u[0] * w[1] - u[1] * w[0];
    const double area = std::sqrt(x * x + y * y + z * z) / 2;
    out.area += area;
    // Negated so that a NaN area is counted as well.
    if (!(area >= kZeroTriangleArea)) ++out.zero_area_triangles;
    for (int e = 0; e < 3; ++e) {
      const std::uint32_t a = id[i[e]], b = id[i[(e + 1) % 3]];
      // A side whose ends weld together is a point, not an edge.
      if (a == b) continue;
      ++edge_uses[edge_key(a, b)];
    }
  }
  // An edge used three or more times is not counted as open.
  for (const auto& [key, uses] : edge_uses)
    if (uses == 1) ++out.open_edges;
  return out;
}

std::optional<std::array<double, 6>> mesh_bounds(const GeometryMesh& mesh) {
  std::optional<std::array<double, 6>> box;
  for (std::uint32_t v = 0; v < mesh.vertex_count(); ++v) {
    const double p[3] = {mesh.positions[3 * v], mesh.positions[3 * v + 1],
                         mesh.positions[3 * v + 2]};
    if (!std::isfinite(p[0]) || !std::isfinite(p[1]) || !std::isfinite(p[2])) continue;
    // The first finite vertex seeds both corners, so no sentinel extremes are needed.
    if (!box) box = std::array<double, 6>{p[0], p[1], p[2], p[0], p[1], p[2]};
    for (int c = 0; c < 3; ++c) {
      (*box)[c] = std::min((*box)[c], p[c]);
      (*box)[3 + c] = std::max((*box)[3 + c], p[c]);
    }
  }
  return box;
}

// Winding is ignored, and a loop's first point stands for all of it, which holds while loops do
// not cross. A 10 by 10 outer loop (depth 0), a 6 by 6 hole (depth 1) and a 2 by 2 island (depth
// 2) give 100 - 36 + 4 = 68.
double loops_area(const std::vector<FaceLoop>& loops) {
  double total = 0;
  for (std::size_t i = 0; i < loops.size(); ++i) {
    int depth = 0;
    for (std::size_t j = 0; j < loops.size(); ++j)
      if (j != i && !loops[i].empty() && inside(loops[j], loops[i][0])) ++depth;
    total += (depth % 2 == 0 ? 1 : -1) * std::abs(signed_area(loops[i]));
  }
  return total;
}

}  // namespace quelmar
