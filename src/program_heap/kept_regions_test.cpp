#include "src/program_heap/kept_regions.hpp"

#include <cstddef>
#include <cstdint>
#include <map>
#include <optional>
#include <random>
#include <string>
#include <vector>

#include <gtest/gtest.h>

namespace {

using dorvek::program_heap::KeptRegion;
using dorvek::program_heap::KeptRegions;

constexpr std::size_t kMiB = std::size_t{1} << 20;
constexpr std::size_t kKiB = std::size_t{1} << 10;

// What went back to the system, in order.
struct GivenBack {
  std::vector<KeptRegion> regions;
  int operator()(KeptRegion region) {
    regions.push_back(region);
    return 0;
  }
};

// Regions kept in this order, then one asked for: which comes back, and
// what stays.
TEST(KeptRegions, TheSmallestRegionThatFitsComesBackCutOrWhole) {
  struct Case {
    const char* name;
    std::vector<KeptRegion> kept;
    std::size_t asked;
    std::optional<KeptRegion> expected;  // none: a fresh cut is needed
    std::size_t kept_bytes_after;
  };
  const Case cases[] = {
      {"the same size comes back whole",
       {{0x1000000, 4 * kMiB}},
       4 * kMiB,
       KeptRegion{0x1000000, 4 * kMiB},
       0},
      {"none kept, none taken", {}, 4 * kMiB, std::nullopt, 0},
      {"all too small, none taken",
       {{0x1000000, 2 * kMiB}, {0x2000000, 3 * kMiB}},
       4 * kMiB,
       std::nullopt,
       5 * kMiB},
      {"the smallest that fits, not the first",
       {{0x1000000, 8 * kMiB}, {0x2000000, 5 * kMiB}, {0x3000000, 6 * kMiB}},
       5 * kMiB,
       KeptRegion{0x2000000, 5 * kMiB},
       14 * kMiB},
      {"a larger one is cut, its front handed out",
       {{0x1000000, 8 * kMiB}},
       3 * kMiB,
       KeptRegion{0x1000000, 3 * kMiB},
       5 * kMiB},
      {"a rest too small to keep goes with it",
       {{0x1000000, 4 * kMiB + 4 * kKiB}},
       4 * kMiB,
       KeptRegion{0x1000000, 4 * kMiB + 4 * kKiB},
       0},
      {"a rest just large enough is kept",
       {{0x1000000, 4 * kMiB + KeptRegions::kSmallestRest}},
       4 * kMiB,
       KeptRegion{0x1000000, 4 * kMiB},
       KeptRegions::kSmallestRest},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    KeptRegions kept(64 * kMiB);
    GivenBack given;
    for (const KeptRegion& region : c.kept) EXPECT_EQ(kept.keep(region, given), 0);
    ASSERT_TRUE(given.regions.empty());
    const std::optional<KeptRegion> got = kept.take(c.asked);
    ASSERT_EQ(got.has_value(), c.expected.has_value());
    if (got) {
      EXPECT_EQ(got->start, c.expected->start);
      EXPECT_EQ(got->bytes, c.expected->bytes);
      EXPECT_FALSE(kept.overlaps(*got)) << "a region handed out is still kept";
    }
    EXPECT_EQ(kept.kept_bytes(), c.kept_bytes_after);
  }
}

// The rest of a cut region is the next one's: asked again, the same bytes
// come back one after the other, none twice.
TEST(KeptRegions, TheRestOfACutRegionServesTheNextRequest) {
  KeptRegions kept(64 * kMiB);
  GivenBack given;
  (void)kept.keep({0x4000000, 12 * kMiB}, given);
  const std::optional<KeptRegion> first = kept.take(4 * kMiB);
  const std::optional<KeptRegion> second = kept.take(4 * kMiB);
  const std::optional<KeptRegion> third = kept.take(4 * kMiB);
  ASSERT_TRUE(first && second && third);
  EXPECT_EQ(first->start, 0x4000000u);
  EXPECT_EQ(second->start, 0x4000000u + 4 * kMiB);
  EXPECT_EQ(third->start, 0x4000000u + 8 * kMiB);
  EXPECT_FALSE(kept.take(4 * kKiB).has_value());
  EXPECT_EQ(kept.kept_bytes(), 0u);
}

// Past the bound the oldest go back first, and only as many as it takes;
// a region beyond the bound alone is never kept; a full set of slots gives
// back its oldest whatever the bytes.
TEST(KeptRegions, PastTheBoundTheOldestGoBackFirst) {
  struct Case {
    const char* name;
    std::size_t bound;
    std::vector<KeptRegion> kept;
    std::vector<std::uintptr_t> given_back;  // their starts, in order
    std::size_t kept_bytes_after;
  };
  const Case cases[] = {
      {"within the bound nothing goes",
       16 * kMiB,
       {{0x1000000, 4 * kMiB}, {0x2000000, 4 * kMiB}, {0x3000000, 8 * kMiB}},
       {},
       16 * kMiB},
      {"one past: the oldest alone",
       16 * kMiB,
       {{0x1000000, 4 * kMiB}, {0x2000000, 4 * kMiB}, {0x3000000, 8 * kMiB}, {0x4000000, 1 * kMiB}},
       {0x1000000},
       13 * kMiB},
      {"a large newcomer pushes out several, oldest first",
       16 * kMiB,
       {{0x1000000, 4 * kMiB},
        {0x2000000, 4 * kMiB},
        {0x3000000, 4 * kMiB},
        {0x4000000, 12 * kMiB}},
       {0x1000000, 0x2000000},
       16 * kMiB},
      {"beyond the bound alone: straight back, the kept ones stay",
       16 * kMiB,
       {{0x1000000, 4 * kMiB}, {0x2000000, 17 * kMiB}},
       {0x2000000},
       4 * kMiB},
      {"no bound: everything goes back",
       0,
       {{0x1000000, 4 * kKiB}, {0x2000000, 4 * kMiB}},
       {0x1000000, 0x2000000},
       0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    KeptRegions kept(c.bound);
    GivenBack given;
    for (const KeptRegion& region : c.kept) (void)kept.keep(region, given);
    std::vector<std::uintptr_t> starts;
    for (const KeptRegion& region : given.regions) starts.push_back(region.start);
    EXPECT_EQ(starts, c.given_back);
    EXPECT_EQ(kept.kept_bytes(), c.kept_bytes_after);
    for (const KeptRegion& region : given.regions) EXPECT_FALSE(kept.overlaps(region));
  }
  KeptRegions slots(std::size_t{1} << 40);
  GivenBack given;
  for (std::size_t i = 0; i <= KeptRegions::kSlots; ++i)
    (void)slots.keep({0x1000000 + i * kMiB, 4 * kKiB}, given);
  ASSERT_EQ(given.regions.size(), 1u);
  EXPECT_EQ(given.regions[0].start, 0x1000000u);
  EXPECT_EQ(slots.kept_count(), KeptRegions::kSlots);
}

// A chunk unmapped whole takes its kept regions with it, to its last byte
// and no further: the regions beside it stay kept, as old as they were
// (the oldest of them still goes back first), and none of the forgotten
// ones is kept still, to be handed out again.
TEST(KeptRegions, ForgettingAChunkTakesItsRegionsAloneAndKeepsTheOrderOfAge) {
  constexpr std::uintptr_t kChunk = 0x4000000;
  constexpr std::size_t kChunkBytes = 64 * kMiB;
  KeptRegions kept(16 * kMiB);
  GivenBack given;
  const KeptRegion regions[] = {
      {kChunk - 4 * kMiB, 4 * kMiB},           // just before the chunk
      {kChunk, 2 * kMiB},                      // its first bytes
      {kChunk + kChunkBytes, 1 * kMiB},        // just after it
      {kChunk + 8 * kMiB, 1 * kMiB},           // within
      {kChunk + kChunkBytes - kMiB, 1 * kMiB}  // its last bytes
  };
  for (const KeptRegion& region : regions) (void)kept.keep(region, given);
  ASSERT_TRUE(given.regions.empty());
  EXPECT_EQ(kept.forget_within({kChunk, kChunkBytes}), 4 * kMiB);
  EXPECT_EQ(kept.kept_bytes(), 5 * kMiB);
  EXPECT_EQ(kept.kept_count(), 2u);
  EXPECT_FALSE(kept.overlaps({kChunk, kChunkBytes}));
  // Past the bound, the two left go back oldest first.
  (void)kept.keep({0x10000000, 12 * kMiB}, given);
  (void)kept.keep({0x20000000, 4 * kMiB}, given);
  ASSERT_EQ(given.regions.size(), 2u);
  EXPECT_EQ(given.regions[0].start, kChunk - 4 * kMiB);
  EXPECT_EQ(given.regions[1].start, kChunk + kChunkBytes);
}

// What the system answered when a region went back reaches the pool: a
// refused give-back is not swallowed.
TEST(KeptRegions, TheSystemsRefusalIsReturned) {
  KeptRegions kept(8 * kMiB);
  const auto refuse = [](KeptRegion) { return -1; };
  EXPECT_EQ(kept.keep({0x1000000, 4 * kMiB}, refuse), 0);
  EXPECT_EQ(kept.keep({0x2000000, 4 * kMiB}, refuse), 0);
  EXPECT_EQ(kept.keep({0x3000000, 4 * kMiB}, refuse), -1);
  EXPECT_EQ(kept.keep({0x4000000, 9 * kMiB}, refuse), -1);
}

TEST(KeptRegions, OverlapsSeesAnyByteKept) {
  KeptRegions kept(64 * kMiB);
  GivenBack given;
  (void)kept.keep({0x1000000, 4 * kMiB}, given);
  struct Case {
    KeptRegion region;
    bool overlaps;
  };
  const Case cases[] = {
      {{0x1000000, 4 * kMiB}, true},         {{0x1000000 - 4096, 4096}, false},
      {{0x1000000 - 4096, 8192}, true},      {{0x1000000 + 4 * kMiB - 4096, 4096}, true},
      {{0x1000000 + 4 * kMiB, 4096}, false}, {{0x1200000, 4096}, true},
      {{0x0800000, 32 * kMiB}, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::to_string(c.region.start) + "+" + std::to_string(c.region.bytes));
    EXPECT_EQ(kept.overlaps(c.region), c.overlaps);
  }
}

// Rounds of regions of varied sizes taken and given back, as the pool does
// over an open, over a model of the chunks: every byte is at all times in
// exactly one place (the pool's, kept, or the system's), what is kept stays
// within the bound, and a chunk all of whose regions came back is whole in
// the system's hands once the bound pushed its regions out.
TEST(KeptRegions, RoundsOfVariedRegionsKeepTheBoundAndLoseNoByte) {
  constexpr std::size_t kBound = 64 * kMiB;
  constexpr std::size_t kPage = 4 * kKiB;
  KeptRegions kept(kBound);
  // Bytes of each chunk (64 MiB-aligned) not in the system's hands.
  std::map<std::uintptr_t, std::size_t> chunk_live;
  std::size_t system_bytes_given = 0;
  const auto chunk_of = [](std::uintptr_t start) { return start & ~(64 * kMiB - 1); };
  constexpr std::uintptr_t kOutsideTheRounds = std::uintptr_t{1} << 40;
  const auto give_back = [&](KeptRegion region) {
    if (region.start >= kOutsideTheRounds) return 0;
    std::size_t& live = chunk_live[chunk_of(region.start)];
    EXPECT_GE(live, region.bytes);
    live -= region.bytes;
    system_bytes_given += region.bytes;
    return 0;
  };
  std::uintptr_t next_cut = 64 * kMiB;  // a fresh cut: the end of the newest chunk
  std::size_t cut_bytes = 0;
  std::vector<KeptRegion> held;
  std::mt19937 random(7);
  for (int round = 0; round < 40; ++round) {
    const int regions = 1 + static_cast<int>(random() % 24);
    for (int i = 0; i < regions; ++i) {
      const std::size_t bytes = kMiB + (random() % 6000) * kPage;
      if (std::optional<KeptRegion> region = kept.take(bytes)) {
        EXPECT_GE(region->bytes, bytes);
        held.push_back(*region);
        continue;
      }
      if (chunk_of(next_cut) != chunk_of(next_cut + bytes - 1))
        next_cut = chunk_of(next_cut + bytes);
      held.push_back({next_cut, bytes});
      chunk_live[chunk_of(next_cut)] += bytes;
      next_cut += bytes;
      cut_bytes += bytes;
    }
    // Most of them back, in a shuffled order, some held into the next round.
    std::shuffle(held.begin(), held.end(), random);
    const std::size_t keep_held = held.size() / 4;
    while (held.size() > keep_held) {
      ASSERT_FALSE(kept.overlaps(held.back())) << "handed out and kept at once";
      (void)kept.keep(held.back(), give_back);
      held.pop_back();
      ASSERT_LE(kept.kept_bytes(), kBound);
    }
    std::size_t held_bytes = 0;
    for (const KeptRegion& region : held) held_bytes += region.bytes;
    ASSERT_EQ(held_bytes + kept.kept_bytes() + system_bytes_given, cut_bytes) << "round " << round;
  }
  // The last held back, then more than the bound of fresh ones through: every
  // chunk of the rounds is wholly the system's again.
  for (const KeptRegion& region : held) (void)kept.keep(region, give_back);
  for (std::size_t i = 0; i < kBound / kMiB + 1; ++i)
    (void)kept.keep({kOutsideTheRounds + i * kMiB, kMiB}, give_back);
  for (const auto& [chunk, live] : chunk_live) EXPECT_EQ(live, 0u) << "chunk " << chunk;
  EXPECT_EQ(system_bytes_given, cut_bytes);
}

}  // namespace
