#pragma once

// Mesh vertices keyed by their position on a fine grid, so that corners that
// meet (within rounding) are one vertex: the plan's edge extraction numbers
// each vertex by the first one at its position (1/2000 ft), the 3D view's
// edge buffers weld vertices into shared indices (1/4096 ft). The map
// belongs to the caller and may serve several meshes.

#include <array>
#include <cstdint>
#include <span>
#include <unordered_map>
#include <vector>

namespace dorvek {

template <class T>
struct GridKeyHash {
  std::size_t operator()(const std::array<T, 3>& key) const {
    std::size_t h = 1469598103934665603ull;
    for (T v : key) h = (h ^ static_cast<std::size_t>(v)) * 1099511628211ull;
    return h;
  }
};

using PlanKeyMap = std::unordered_map<std::array<std::int64_t, 3>, std::uint64_t,
                                      GridKeyHash<std::int64_t>>;
using WeldKeyMap = std::unordered_map<std::array<std::int32_t, 3>, std::uint32_t,
                                      GridKeyHash<std::int32_t>>;

struct PlanVertex {
  float x = 0, y = 0, z = 0;
  std::uint64_t id = 0;  // the number of the first vertex at this position
  friend bool operator==(const PlanVertex&, const PlanVertex&) = default;
};

// `vertices` holds `stride` floats per vertex (stride >= 3), x, y, z first;
// the vertices are numbered from `first_index`.
void plan_vertex_ids(std::span<const float> vertices, std::size_t stride,
                     std::uint64_t first_index, PlanKeyMap& map, std::vector<PlanVertex>& out);
// The index of each vertex; a new position takes `next_index`, which then
// grows. Returns the next free index.
std::uint32_t weld_vertices_4096(std::span<const float> vertices, std::size_t stride,
                                 std::uint32_t next_index, WeldKeyMap& map,
                                 std::vector<std::uint32_t>& out);

}  // namespace dorvek
