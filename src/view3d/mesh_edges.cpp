#include "src/view3d/mesh_edges.hpp"

#include <algorithm>
#include <array>
#include <cmath>
#include <limits>
#include <optional>
#include <unordered_map>

#include "quelmar/grep_mesh/geometry_mesh.hpp"

namespace dorvek {
namespace {

using Vec = std::array<float, 3>;

Vec sub(const Vec& a, const Vec& b) { return {a[0] - b[0], a[1] - b[1], a[2] - b[2]}; }
Vec cross(const Vec& a, const Vec& b) {
  return {a[1] * b[2] - a[2] * b[1], a[2] * b[0] - a[0] * b[2], a[0] * b[1] - a[1] * b[0]};
}
float dot(const Vec& a, const Vec& b) { return a[0] * b[0] + a[1] * b[1] + a[2] * b[2]; }
Vec scaled(const Vec& a, float s) { return {a[0] * s, a[1] * s, a[2] * s}; }

// The welding quantum is 1/2000 ft (0.15 mm): coordinates are multiplied in
// single precision, as they are stored, and rounded half away from zero.
std::int64_t weld_coordinate(float v) {
  const float q = std::round(v * 2000.0f);
  if (std::isnan(q)) return 0;
  if (q >= 9.2233720368547758e18f) return std::numeric_limits<std::int64_t>::max();
  if (q <= -9.2233720368547758e18f) return std::numeric_limits<std::int64_t>::min();
  return static_cast<std::int64_t>(q);
}

struct WeldKey {
  std::int64_t x, y, z;
  friend bool operator==(const WeldKey&, const WeldKey&) = default;
};
struct WeldKeyHash {
  std::size_t operator()(const WeldKey& k) const {
    std::uint64_t h = static_cast<std::uint64_t>(k.x) * 0x9E3779B97F4A7C15ull;
    h ^= static_cast<std::uint64_t>(k.y) + 0x7F4A7C159E3779B9ull + (h << 6) + (h >> 2);
    h ^= static_cast<std::uint64_t>(k.z) * 0xC2B2AE3D27D4EB4Full + (h << 6) + (h >> 2);
    return static_cast<std::size_t>(h ^ (h >> 31));
  }
};

struct EdgeEntry {
  std::pair<std::uint32_t, std::uint32_t> edge;
  std::uint32_t opposite = 0;
  Vec normal{};
  Vec side{};
  bool opposite_seen = false;
  bool crease = false;
};

struct MeshView {
  const quelmar::GeometryMesh& mesh;
  std::uint32_t vertex_count;

  Vec position(std::uint32_t v) const {
    const float* p = mesh.positions.data() + std::size_t{v} * 3;
    return {p[0], p[1], p[2]};
  }
  // The unit vertex normal, or none when it is missing or does not normalise.
  std::optional<Vec> vertex_normal(std::uint32_t v) const {
    if (std::size_t{v} * 3 + 3 > mesh.normals.size()) return std::nullopt;
    const float* p = mesh.normals.data() + std::size_t{v} * 3;
    const Vec n{p[0], p[1], p[2]};
    const float inv = 1.0f / std::sqrt(dot(n, n));
    if (!(std::isfinite(inv) && inv > 0)) return std::nullopt;
    return scaled(n, inv);
  }
};

// A nearly flat triangle of a curved face gets a face normal that says
// nothing about the surface; when its three vertex normals agree, their
// mean stands in for it. Returns whether the normal was replaced.
bool correct_sliver(const MeshView& m, std::array<std::uint32_t, 3> v, Vec& normal) {
  const Vec a = m.position(v[0]), b = m.position(v[1]), c = m.position(v[2]);
  const float l2 =
      std::max({dot(sub(b, a), sub(b, a)), dot(sub(c, b), sub(c, b)), dot(sub(a, c), sub(a, c))});
  const Vec n = cross(sub(b, a), sub(c, a));
  const float limit = 0.001f * l2;
  if (!(dot(n, n) <= limit * limit)) return false;
  std::array<Vec, 3> vn;
  for (int i = 0; i < 3; ++i) {
    const auto got = m.vertex_normal(v[i]);
    if (!got) return false;
    vn[i] = *got;
  }
  if (dot(vn[0], vn[1]) < 0.999f || dot(vn[1], vn[2]) < 0.999f || dot(vn[0], vn[2]) < 0.999f)
    return false;
  const Vec sum{vn[0][0] + vn[1][0] + vn[2][0], vn[0][1] + vn[1][1] + vn[2][1],
                vn[0][2] + vn[1][2] + vn[2][2]};
  const float inv = 1.0f / std::sqrt(dot(sum, sum));
  if (!(std::isfinite(inv) && inv > 0)) return false;
  const Vec mean = scaled(sum, inv);
  if (!(std::fabs(dot(mean, normal)) < 0.5f)) return false;
  normal = mean;
  return true;
}

// Two triangles on opposite sides of one edge, meeting at more than 34°
// only because one of them is a sliver: a crease unless the corrected
// normals are nearly parallel.
bool sliver_corrected_crease(const MeshView& m, const EdgeEntry& e, std::uint32_t third,
                             const Vec& normal) {
  Vec n1 = e.normal, n2 = normal;
  const bool c1 = correct_sliver(m, {e.edge.first, e.edge.second, e.opposite}, n1);
  const bool c2 = correct_sliver(m, {e.edge.first, e.edge.second, third}, n2);
  if (!c1 && !c2) return true;
  return std::fabs(dot(n1, n2)) < 0.995f;
}

bool in_one_part(const std::vector<std::uint32_t>& part_starts, std::array<std::uint32_t, 4> v) {
  const std::uint32_t lo = *std::min_element(v.begin(), v.end());
  const std::uint32_t hi = *std::max_element(v.begin(), v.end());
  const auto k = static_cast<std::size_t>(
      std::upper_bound(part_starts.begin(), part_starts.end(), lo) - part_starts.begin());
  return k == part_starts.size() || hi < part_starts[k];
}

}  // namespace

MeshEdgeList derive_mesh_edges(const quelmar::GeometryMesh& mesh) {
  const std::size_t n64 = mesh.positions.size() / 3;
  const std::size_t triangles = mesh.indices.size() / 3;
  if (n64 == 0 || triangles == 0) return {};
  // Vertex numbers are 32-bit: a mesh past that has no addressable tail.
  const auto n = static_cast<std::uint32_t>(
      std::min<std::size_t>(n64, std::numeric_limits<std::uint32_t>::max()));
  const MeshView m{mesh, n};

  std::vector<std::uint32_t> welded(n);
  {
    std::unordered_map<WeldKey, std::uint32_t, WeldKeyHash> first;
    first.reserve(n);
    for (std::uint32_t v = 0; v < n; ++v) {
      const Vec p = m.position(v);
      const WeldKey key{weld_coordinate(p[0]), weld_coordinate(p[1]), weld_coordinate(p[2])};
      welded[v] = first.try_emplace(key, v).first->second;
    }
  }

  std::vector<std::uint32_t> part_starts;
  part_starts.reserve(mesh.material_runs.size());
  for (const auto& run : mesh.material_runs) part_starts.push_back(run.first_vertex);
  const auto& faces = mesh.analytic_faces;

  std::vector<EdgeEntry> entries;
  std::unordered_map<std::uint64_t, std::uint32_t> table;  // key -> entry number
  table.reserve(mesh.indices.size() / 2);
  entries.reserve(mesh.indices.size() / 2);

  for (std::size_t t = 0; t < triangles; ++t) {
    const std::array<std::uint32_t, 3> i{mesh.indices[3 * t], mesh.indices[3 * t + 1],
                                         mesh.indices[3 * t + 2]};
    const std::uint32_t lowest = std::min({i[0], i[1], i[2]});
    const std::uint32_t highest = std::max({i[0], i[1], i[2]});
    const std::vector<std::pair<std::uint32_t, std::uint32_t>>* allowed = nullptr;
    if (!faces.empty()) {
      const auto f = std::upper_bound(
          faces.begin(), faces.end(), lowest,
          [](std::uint32_t v, const quelmar::AnalyticFace& face) { return v < face.vertex_end; });
      if (f != faces.end() && f->vertex_start <= lowest && f->vertex_end > highest)
        allowed = &f->boundary_edges;
    }
    if (highest >= n) continue;
    const Vec p0 = m.position(i[0]), p1 = m.position(i[1]), p2 = m.position(i[2]);
    Vec normal = cross(sub(p1, p0), sub(p2, p0));
    const float inv = 1.0f / std::sqrt(dot(normal, normal));
    if (!(std::isfinite(inv) && inv > 0)) continue;
    normal = scaled(normal, inv);

    for (int k = 0; k < 3; ++k) {
      const std::uint32_t a = i[k], b = i[(k + 1) % 3], c = i[(k + 2) % 3];
      const std::pair<std::uint32_t, std::uint32_t> own{std::min(a, b), std::max(a, b)};
      if (allowed && !std::binary_search(allowed->begin(), allowed->end(), own)) continue;
      std::uint32_t wa = welded[a], wb = welded[b];
      if (wa == wb) wa = a, wb = b;
      const std::uint64_t key =
          (std::uint64_t{std::min(wa, wb)} << 32) | std::uint64_t{std::max(wa, wb)};
      const Vec side = cross(normal, sub(m.position(b), m.position(a)));
      const auto [it, fresh] = table.try_emplace(key, static_cast<std::uint32_t>(entries.size()));
      if (fresh) {
        entries.push_back({own, c, normal, side, false, false});
        continue;
      }
      EdgeEntry& e = entries[it->second];
      const bool opposite = dot(side, e.side) < 0;
      if (opposite) e.opposite_seen = true;
      if (e.crease || !(std::fabs(dot(normal, e.normal)) <= 0.8290376f)) continue;
      if (opposite && e.edge == own &&
          in_one_part(part_starts, {own.first, own.second, e.opposite, c}))
        e.crease = sliver_corrected_crease(m, e, c, normal);
      else
        e.crease = true;
    }
  }

  MeshEdgeList out;
  for (const EdgeEntry& e : entries)
    if (!e.opposite_seen || e.crease) out.push_back(e.edge);
  return out;
}

}  // namespace dorvek
