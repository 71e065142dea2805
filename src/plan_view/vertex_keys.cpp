/*
 * Turns vertex positions into integer grid keys and looks them up in the caller's map, so that
 * vertices whose coordinates round to the same grid point share one number. Both functions append
 * to `out` and leave earlier entries alone, which lets one map and one list collect several
 * meshes.
 */
#include "src/plan_view/vertex_keys.hpp"

#include <cmath>
#include <limits>

namespace dorvek {
namespace {

// Rounded half away from zero, saturating at the integer's range; NaN is 0.
template <class T>
T grid_key(float value, double factor) {
  const double scaled = std::round(static_cast<double>(value) * factor);
  if (std::isnan(scaled)) return 0;
  // The largest 64-bit integer becomes 2^63 as a double, one past the range, so the upper test
  // needs >=; a cast of such a value would be undefined.
  if (scaled <= static_cast<double>(std::numeric_limits<T>::min()))
    return std::numeric_limits<T>::min();
  if (scaled >= static_cast<double>(std::numeric_limits<T>::max()))
    return std::numeric_limits<T>::max();
  return static_cast<T>(scaled);
}

template <class T>
std::array<T, 3> key_of(std::span<const float> vertices, std::size_t at, double factor) {
  return {grid_key<T>(vertices[at], factor), grid_key<T>(vertices[at + 1], factor),
          grid_key<T>(vertices[at + 2], factor)};
}

}  // namespace

void plan_vertex_ids(std::span<const float> vertices, std::size_t stride,
                     std::uint64_t first_index, PlanKeyMap& map, std::vector<PlanVertex>& out) {
  const std::size_t count = vertices.size() / stride;
  out.reserve(out.size() + count);
  for (std::size_t i = 0; i < count; ++i) {
    const std::size_t at = i * stride;
    // try_emplace leaves an existing entry untouched, so the first vertex at a position keeps its
    // number while the vertex itself keeps its unrounded coordinates.
    const auto [it, fresh] =
        map.try_emplace(key_of<std::int64_t>(vertices, at, 2000.0), first_index + i);
    out.push_back({vertices[at], vertices[at + 1], vertices[at + 2], it->second});
  }
}

std::uint32_t weld_vertices_4096(std::span<const float> vertices, std::size_t stride,
                                 std::uint32_t next_index, WeldKeyMap& map,
                                 std::vector<std::uint32_t>& out) {
  const std::size_t count = vertices.size() / stride;
  out.reserve(out.size() + count);
  for (std::size_t i = 0; i < count; ++i) {
    const auto [it, fresh] = map.try_emplace(key_of<std::int32_t>(vertices, i * stride, 4096.0),
                                             next_index);
    // Numbers are spent on new positions alone, which keeps the indices without gaps.
    if (fresh) ++next_index;
    out.push_back(it->second);
  }
  return next_index;
}

}  // namespace dorvek
