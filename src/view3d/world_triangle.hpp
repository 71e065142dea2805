#pragma once

// Small operations beside the scene build, shared with neighbouring views:
// one mesh triangle placed in world coordinates (64-bit, for the exact
// surface tests), and a cheap 64-bit fingerprint of two id sets so a view can
// tell whether a selection or visibility set changed since its last build.

#include <array>
#include <cstdint>
#include <optional>
#include <set>
#include <span>
#include <unordered_set>

#include "quelmar/grep_mesh/transform.hpp"

namespace dorvek {

using WorldTriangle = std::array<quelmar::Vec3, 3>;

// None when an index lies past the positions or a corner is not finite.
std::optional<WorldTriangle> world_triangle(std::span<const float> positions,
                                            const quelmar::Transform& transform,
                                            const std::array<std::uint32_t, 3>& triangle);

// Ordered half: count, then h·31 + id ascending; unordered half: a sum of
// rotated golden-ratio products, so walking order does not matter.
std::uint64_t id_sets_fingerprint(const std::set<std::int64_t>& ordered,
                                  const std::unordered_set<std::int64_t>& unordered);

}  // namespace dorvek
