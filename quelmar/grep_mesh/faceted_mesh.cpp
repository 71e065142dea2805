#include "quelmar/grep_mesh/faceted_mesh.hpp"

#include <array>
#include <cmath>
#include <optional>
#include <unordered_map>
#include <vector>

#include <oneapi/tbb/blocked_range.h>
#include <oneapi/tbb/parallel_for.h>
#include <oneapi/tbb/task_arena.h>

#include "quelmar/archive/named_field_lookup.hpp"
#include "quelmar/grep_mesh/geometry_fields.hpp"
#include "quelmar/grep_mesh/vec3_math.hpp"

namespace quelmar {

namespace {

struct Facet {
  std::array<std::uint32_t, 3> corner;
  Vec3 raw;   // (p1 − p0) × (p2 − p0)
  Vec3 unit;  // raw / |raw|
};

struct WeldKey {
  std::int64_t x, y, z;
  bool operator==(const WeldKey&) const = default;
};
struct WeldHash {
  std::size_t operator()(const WeldKey& k) const {
    std::uint64_t h = static_cast<std::uint64_t>(k.x) * 0x9E3779B97F4A7C15ull;
    h ^= static_cast<std::uint64_t>(k.y) + 0x7F4A7C159E3779B9ull + (h << 6) + (h >> 2);
    h ^= static_cast<std::uint64_t>(k.z) + 0x94D049BB133111EBull + (h << 6) + (h >> 2);
    return static_cast<std::size_t>(h);
  }
};

// Half away from zero, then the saturating id conversion.
std::int64_t weld_coordinate(double c) { return number_to_id(std::round(c * kWeldScale)); }

using vec::dot;

// Facets one task reads or fills.
constexpr std::size_t kFacetsPerTask = 4096;

// A stored facet with its corners' indices into `points` (n of them), or
// nothing when it is unreadable, points outside the list or has no area.
std::optional<Facet> read_facet(const ArchiveValue& item, const std::vector<Vec3>& points,
                                std::int64_t n) {
  const auto abc = item.xyz();
  if (!abc) return std::nullopt;
  std::array<std::int64_t, 3> index{};
  for (int k = 0; k < 3; ++k) {
    std::int64_t i = number_to_id((*abc)[k]);
    // Older meshes store indices as signed 16-bit numbers.
    if (n < 65536 && i < 0) i += 65536;
    if (i < 0 || i >= n) return std::nullopt;
    index[k] = i;
  }
  const Vec3& a = points[index[0]];
  const Vec3& b = points[index[1]];
  const Vec3& c = points[index[2]];
  const Vec3 u{b[0] - a[0], b[1] - a[1], b[2] - a[2]};
  const Vec3 v{c[0] - a[0], c[1] - a[1], c[2] - a[2]};
  const Vec3 raw{u[1] * v[2] - u[2] * v[1], u[2] * v[0] - u[0] * v[2], u[0] * v[1] - u[1] * v[0]};
  const double sq = vec::dot(raw, raw);
  if (!(sq > 1e-24)) return std::nullopt;
  const double len = std::sqrt(sq);
  return Facet{{static_cast<std::uint32_t>(index[0]), static_cast<std::uint32_t>(index[1]),
                static_cast<std::uint32_t>(index[2])},
               raw,
               {raw[0] / len, raw[1] / len, raw[2] / len}};
}

}  // namespace

std::optional<GeometryMesh> faceted_topology_mesh(const Object& topology, std::int64_t material) {
  const ArchiveValue* points_value = last_field_named(topology, "m_pointsArr"_field);
  const ArchiveValue* facets_value = last_field_named(topology, "m_facetsArr"_field);
  const auto* point_list = points_value ? points_value->get_if<av::List>() : nullptr;
  const auto* facet_list = facets_value ? facets_value->get_if<av::List>() : nullptr;
  if (!point_list || !facet_list) return std::nullopt;

  std::vector<Vec3> points;
  points.reserve(point_list->items.size());
  for (const ArchiveValue& item : point_list->items)
    if (const auto p = item.xyz()) points.push_back(*p);

  const auto n = static_cast<std::int64_t>(points.size());
  // Each stored facet is read on its own (a large mesh's are read on the
  // pool); the readable ones are kept in stored order.
  const auto& stored = facet_list->items;
  std::vector<std::optional<Facet>> read(stored.size());
  // Isolated, here and below: a thread waiting for the ranges others took
  // works only on this mesh, never on another record, which would hold a
  // second decoded record beside this one.
  tbb::this_task_arena::isolate([&] {
    tbb::parallel_for(tbb::blocked_range<std::size_t>(0, stored.size(), kFacetsPerTask),
                      [&](const tbb::blocked_range<std::size_t>& range) {
                        for (std::size_t i = range.begin(); i != range.end(); ++i)
                          read[i] = read_facet(stored[i], points, n);
                      });
  });
  std::vector<Facet> facets;
  facets.reserve(read.size());
  for (const auto& facet : read)
    if (facet) facets.push_back(*facet);
  std::vector<std::optional<Facet>>().swap(read);
  if (facets.empty()) return std::nullopt;

  // Weld groups by rounded position: the facets listed, in facet order, at
  // each group's corners.
  bool smooth = facets.size() > 2;
  std::vector<std::uint32_t> group_of_point;
  std::vector<std::vector<std::uint32_t>> groups;
  if (smooth) {
    std::unordered_map<WeldKey, std::uint32_t, WeldHash> by_key;
    group_of_point.assign(points.size(), ~std::uint32_t{0});
    for (std::uint32_t f = 0; f < facets.size(); ++f)
      for (const std::uint32_t p : facets[f].corner) {
        if (group_of_point[p] == ~std::uint32_t{0}) {
          const WeldKey key{weld_coordinate(points[p][0]), weld_coordinate(points[p][1]),
                            weld_coordinate(points[p][2])};
          const auto [it, fresh] =
              by_key.try_emplace(key, static_cast<std::uint32_t>(groups.size()));
          if (fresh) groups.emplace_back();
          group_of_point[p] = it->second;
        }
        auto& members = groups[group_of_point[p]];
        // A facet with two corners in one group is listed once.
        if (members.empty() || members.back() != f) members.push_back(f);
      }
    std::uint64_t pairs = 0;
    for (const auto& g : groups) pairs += static_cast<std::uint64_t>(g.size()) * g.size();
    if (pairs > kMaxSmoothingPairs) smooth = false;
  }

  GeometryMesh mesh;
  mesh.start_material_run(material);
  // Three vertices per facet, each in its facet's place: filled on the pool.
  mesh.positions.resize(facets.size() * 9);
  mesh.normals.resize(facets.size() * 9);
  mesh.indices.resize(facets.size() * 3);
  // Written on the pool through the lists' own room: made this mesh's
  // alone above, before any task writes.
  float* const normals = mesh.normals.edit().data();
  std::uint32_t* const indices = mesh.indices.edit().data();
  tbb::this_task_arena::isolate([&] {
    tbb::parallel_for(tbb::blocked_range<std::uint32_t>(
                          0, static_cast<std::uint32_t>(facets.size()), kFacetsPerTask),
                      [&](const tbb::blocked_range<std::uint32_t>& range) {
                        for (std::uint32_t f = range.begin(); f != range.end(); ++f) {
                          const Facet& facet = facets[f];
                          for (std::uint32_t c = 0; c < 3; ++c) {
                            const std::uint32_t p = facet.corner[c];
                            Vec3 normal = facet.unit;
                            if (smooth) {
                              normal = facet.raw;
                              for (const std::uint32_t g : groups[group_of_point[p]]) {
                                if (g == f || dot(facets[g].unit, facet.unit) < kSmoothingCosine)
                                  continue;
                                for (int k = 0; k < 3; ++k) normal[k] += facets[g].raw[k];
                              }
                              const double sq = dot(normal, normal);
                              if (sq > 0) {
                                const double len = std::sqrt(sq);
                                normal = {normal[0] / len, normal[1] / len, normal[2] / len};
                              }
                            }
                            const std::uint32_t vertex = 3 * f + c;
                            indices[vertex] = vertex;
                            for (int k = 0; k < 3; ++k) {
                              mesh.positions[3 * vertex + k] = static_cast<float>(points[p][k]);
                              normals[3 * vertex + k] = static_cast<float>(normal[k]);
                            }
                          }
                        }
                      });
  });
  return mesh;
}

}  // namespace quelmar
