/*
 * Places a mesh triangle in world space and condenses two id sets into one number. Both are pure
 * functions of their arguments.
 */
#include "src/view3d/world_triangle.hpp"

#include <bit>
#include <cmath>

namespace dorvek {

std::optional<WorldTriangle> world_triangle(std::span<const float> positions,
                                            const quelmar::Transform& transform,
                                            const std::array<std::uint32_t, 3>& triangle) {
  WorldTriangle out{};
  for (int c = 0; c < 3; ++c) {
    // Widened before multiplying, so a large index does not wrap in 32 bits ahead of the bounds
    // check.
    const std::size_t k = 3 * static_cast<std::size_t>(triangle[c]);
    if (positions.size() < k + 3) return std::nullopt;
    const quelmar::Vec3 p{positions[k], positions[k + 1], positions[k + 2]};
    out[c] = transform.apply_point(p);
    // Checked after the transform, since finite positions can still become infinite through it.
    for (double v : out[c])
      if (!std::isfinite(v)) return std::nullopt;
  }
  return out;
}

std::uint64_t id_sets_fingerprint(const std::set<std::int64_t>& ordered,
                                  const std::unordered_set<std::int64_t>& unordered) {
  std::uint64_t h = ordered.size();
  for (const std::int64_t id : ordered) h = h * 31 + static_cast<std::uint64_t>(id);
  // Unsigned sums wrap harmlessly, and addition gives the same total whatever order the hash set
  // is walked in.
  std::uint64_t a = unordered.size();
  for (const std::int64_t id : unordered)
    a += std::rotl(static_cast<std::uint64_t>(id) * 0x9E3779B97F4A7C15ull, 17);
  return h ^ std::rotl(a, 1);
}

}  // namespace dorvek
