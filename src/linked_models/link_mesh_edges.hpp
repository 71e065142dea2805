#pragma once

// The edge lines of a linked model's meshes, as the link's snapshot draws
// them: one segment per pair of vertex indices.

#include <array>
#include <cstdint>
#include <span>
#include <utility>
#include <vector>

namespace dorvek::links {

using EdgePoint = std::array<double, 3>;
using EdgeSegment = std::pair<EdgePoint, EdgePoint>;

// Appends the segment from vertex a to vertex b for each pair, in order.
// A pair naming a vertex at or beyond the end of `vertices` comes from a
// damaged mesh: it is skipped (nothing is read outside the list) and
// counted. Returns the number of pairs skipped; 0 for a sound mesh.
std::size_t append_edge_segments(std::vector<EdgeSegment>& segments,
                                 std::span<const std::pair<std::uint32_t, std::uint32_t>> pairs,
                                 std::span<const EdgePoint> vertices);

}  // namespace dorvek::links
