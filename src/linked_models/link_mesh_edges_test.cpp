// Edge segments of linked meshes, sound and damaged.

#include "src/linked_models/link_mesh_edges.hpp"

#include <gtest/gtest.h>

namespace dorvek::links {
namespace {

TEST(LinkMeshEdges, PairsBecomeSegmentsAndPairsPastTheVerticesAreSkippedAndCounted) {
  const std::vector<EdgePoint> vertices = {{0, 0, 0}, {1, 0, 0}, {1, 1, 0}};
  std::vector<EdgeSegment> segments = {{{9, 9, 9}, {9, 9, 9}}};
  const std::vector<std::pair<std::uint32_t, std::uint32_t>> sound = {{0, 1}, {1, 2}, {2, 0}};
  EXPECT_EQ(append_edge_segments(segments, sound, vertices), 0u);
  ASSERT_EQ(segments.size(), 4u);
  EXPECT_EQ(segments[2], (EdgeSegment{{1, 0, 0}, {1, 1, 0}}));

  // A damaged mesh: an index equal to the vertex count, one far beyond it,
  // and the largest index there is; the sound pair between them stays.
  const std::vector<std::pair<std::uint32_t, std::uint32_t>> damaged = {
      {3, 0}, {0, 2}, {1, 4'000'000'000u}, {UINT32_MAX, UINT32_MAX}};
  EXPECT_EQ(append_edge_segments(segments, damaged, vertices), 3u);
  ASSERT_EQ(segments.size(), 5u);
  EXPECT_EQ(segments.back(), (EdgeSegment{{0, 0, 0}, {1, 1, 0}}));

  std::vector<EdgeSegment> none;
  EXPECT_EQ(append_edge_segments(none, sound, {}), 3u);
  EXPECT_TRUE(none.empty());
}

}  // namespace
}  // namespace dorvek::links
