/*
 * Builds line segments by looking up both ends of each index pair. A pair either adds one segment
 * or raises the returned count, so the two together equal the number of pairs.
 */
#include "src/linked_models/link_mesh_edges.hpp"

namespace dorvek::links {

std::size_t append_edge_segments(std::vector<EdgeSegment>& segments,
                                 std::span<const std::pair<std::uint32_t, std::uint32_t>> pairs,
                                 std::span<const EdgePoint> vertices) {
  segments.reserve(segments.size() + pairs.size());
  std::size_t skipped = 0;
  for (const auto& [a, b] : pairs) {
    if (a >= vertices.size() || b >= vertices.size()) {
      ++skipped;
      continue;
    }
    segments.emplace_back(vertices[a], vertices[b]);
  }
  return skipped;
}

}  // namespace dorvek::links
