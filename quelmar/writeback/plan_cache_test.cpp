// The plan cache's bookkeeping: entries kept within the budget, the least
// recently used going first, one entry per stream, kind and frame range.

#include "quelmar/writeback/plan_cache.hpp"

#include <memory>

#include <gtest/gtest.h>

namespace quelmar::commit_detail {
namespace {

std::shared_ptr<const InflatedSegments> segments_of(std::size_t bytes) {
  auto out = std::make_shared<InflatedSegments>(1);
  out->front().joined.assign(bytes, 0xAB);
  return out;
}

// What one segment of `bytes` counts against the budget.
std::size_t cost_of(std::size_t bytes) {
  const PlanCache probe(std::size_t{1} << 30);
  probe.keep_segments("Partitions/0", 0, 1, segments_of(bytes));
  return probe.kept_bytes();
}

TEST(PlanCache, KeepsWithinItsBudgetAndLetsTheLeastRecentlyUsedGo) {
  constexpr std::size_t kBytes = 4096;
  const std::size_t cost = cost_of(kBytes);
  ASSERT_GE(cost, kBytes);
  const PlanCache cache(2 * cost + cost / 2);  // room for two
  cache.keep_segments("Partitions/0", 0, 3, segments_of(kBytes));
  cache.keep_segments("Partitions/0", 3, 2, segments_of(kBytes));
  EXPECT_EQ(cache.kept_bytes(), 2 * cost);
  // The first is used again, so the second is the one to go.
  ASSERT_TRUE(cache.segments("Partitions/0", 0, 3));
  cache.keep_segments("Partitions/1", 0, 3, segments_of(kBytes));
  EXPECT_TRUE(cache.segments("Partitions/0", 0, 3));
  EXPECT_FALSE(cache.segments("Partitions/0", 3, 2));
  EXPECT_TRUE(cache.segments("Partitions/1", 0, 3));
  EXPECT_EQ(cache.kept_bytes(), 2 * cost);
  // Kept again under the same key: counted once, the first value stays.
  const auto kept = cache.segments("Partitions/1", 0, 3);
  cache.keep_segments("Partitions/1", 0, 3, segments_of(kBytes));
  EXPECT_EQ(cache.segments("Partitions/1", 0, 3), kept);
  EXPECT_EQ(cache.kept_bytes(), 2 * cost);
  // An entry larger than the whole budget is not kept and sends nothing away.
  cache.keep_segments("Partitions/2", 0, 1, segments_of(3 * cost));
  EXPECT_FALSE(cache.segments("Partitions/2", 0, 1));
  EXPECT_TRUE(cache.segments("Partitions/0", 0, 3));
  EXPECT_TRUE(cache.segments("Partitions/1", 0, 3));
  // A value still held by a plan outlives its place in the cache.
  cache.keep_segments("Partitions/3", 0, 1, segments_of(kBytes));
  cache.keep_segments("Partitions/4", 0, 1, segments_of(kBytes));
  EXPECT_FALSE(cache.segments("Partitions/1", 0, 3));
  EXPECT_EQ(kept->front().joined.size(), kBytes);
}

TEST(PlanCache, KeepsEachKindOfEntryOfAStreamApart) {
  const PlanCache cache(std::size_t{1} << 20);
  PartitionIndex index;
  index.frames.resize(3);
  cache.keep_frames("Partitions/5", std::make_shared<const PartitionIndex>(index));
  cache.keep_payload("Partitions/5", std::make_shared<const std::vector<std::uint8_t>>(100, 1));
  cache.keep_segments("Partitions/5", 0, 3, segments_of(10));
  EXPECT_EQ(cache.frames("Partitions/5")->frames.size(), 3u);
  EXPECT_EQ(cache.payload("Partitions/5")->size(), 100u);
  EXPECT_EQ(cache.segments("Partitions/5", 0, 3)->front().joined.size(), 10u);
  // Another range of frames, or another stream, is another entry.
  EXPECT_FALSE(cache.segments("Partitions/5", 0, 2));
  EXPECT_FALSE(cache.segments("Partitions/5", 1, 3));
  EXPECT_FALSE(cache.frames("Partitions/50"));
  EXPECT_FALSE(cache.payload("Partitions/6"));
}

}  // namespace
}  // namespace quelmar::commit_detail
