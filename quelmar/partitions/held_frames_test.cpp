// The store of frames one read of an open inflated for the walk after it:
// it keeps no more than its budget (inflated and stored bytes alike),
// refuses groups whose places do not fit their bytes, and gives a frame up
// once, only to a read that finds it at its place, stored in the very bytes
// it was kept from, and within that read's limit.

#include "quelmar/partitions/held_frames.hpp"

#include <cstdint>
#include <memory>
#include <numeric>
#include <vector>

#include <gtest/gtest.h>

namespace quelmar {
namespace {

using Bytes = std::vector<std::uint8_t>;

Bytes counting_bytes(std::size_t n, std::uint8_t from) {
  Bytes out(n);
  std::iota(out.begin(), out.end(), from);
  return out;
}

// Two frames' stored bytes, of 3 and 2 bytes.
const Bytes kStoredA = {0xA0, 0xA1, 0xA2};
const Bytes kStoredB = {0xB0, 0xB1};

TEST(HeldFrames, KeepsGroupsWithinItsBudgetAndWhosePlacesFitTheirBytes) {
  struct Case {
    const char* what;
    std::uint64_t budget;
    std::vector<HeldFramePlace> places;  // for 10 joined bytes
    bool kept;
  };
  const Case cases[] = {
      {"two frames within the budget", 15, {{100, kStoredA, 4}, {200, kStoredB, 10}}, true},
      {"their stored bytes one past the budget",
       14,
       {{100, kStoredA, 4}, {200, kStoredB, 10}},
       false},
      {"the places end before the bytes", 100, {{100, kStoredA, 4}, {200, kStoredB, 9}}, false},
      {"the places end past the bytes", 100, {{100, kStoredA, 11}}, false},
      {"a place ends before the one ahead of it",
       100,
       {{100, kStoredA, 6}, {200, kStoredB, 4}, {300, kStoredA, 10}},
       false},
      {"no place", 100, {}, false},
  };
  for (const Case& c : cases) {
    HeldFrames store(c.budget);
    const Bytes joined = counting_bytes(10, 0);
    EXPECT_EQ(store.hold("Partitions/8", joined, c.places), c.kept) << c.what;
    EXPECT_EQ(store.held_bytes(), c.kept ? 15u : 0u) << c.what;
    store.seal();
    EXPECT_EQ(store.stream_frames("Partitions/8") != nullptr, c.kept) << c.what;
    EXPECT_EQ(store.stream_frames("Partitions/9"), nullptr) << c.what;
  }
}

TEST(HeldFrames, TheBudgetCountsEveryStreamsGroups) {
  HeldFrames store(19);
  const Bytes first = counting_bytes(8, 0);
  const Bytes second = counting_bytes(7, 50);
  const Bytes third = counting_bytes(4, 90);
  EXPECT_TRUE(store.hold("Partitions/8", first, std::vector<HeldFramePlace>{{100, kStoredA, 8}}));
  EXPECT_FALSE(store.hold("Partitions/9", second, std::vector<HeldFramePlace>{{100, kStoredB, 7}}));
  EXPECT_TRUE(store.hold("Partitions/9", third, std::vector<HeldFramePlace>{{100, kStoredB, 4}}));
  EXPECT_EQ(store.held_bytes(), 17u);
  store.seal();
  auto taken = store.stream_frames("Partitions/9")->take(100, kStoredB, 1 << 20);
  ASSERT_TRUE(taken);
  EXPECT_EQ(Bytes(taken->bytes.begin(), taken->bytes.end()), counting_bytes(4, 90));
}

TEST(HeldFrames, GivesAFrameUpOnceToAReadThatFindsItAsKept) {
  const Bytes changed = {0xB0, 0xB9};
  const Bytes longer = {0xB0, 0xB1, 0xB2};
  struct Case {
    const char* what;
    std::uint64_t offset;
    const Bytes* stored;
    std::uint64_t limit;
    bool given;
  };
  // Kept: [200, stored B] -> bytes 0..3, [100, stored A] -> bytes 4..9.
  const Case cases[] = {
      {"as kept, its bytes at the read's limit", 200, &kStoredB, 4, true},
      {"stored in other bytes", 200, &changed, 1 << 20, false},
      {"stored in more bytes", 200, &longer, 1 << 20, false},
      {"past the read's limit", 200, &kStoredB, 3, false},
      {"not kept", 300, &kStoredB, 1 << 20, false},
  };
  for (const Case& c : cases) {
    HeldFrames store(100);
    const Bytes joined = counting_bytes(10, 0);
    ASSERT_TRUE(store.hold("Partitions/8", joined,
                           std::vector<HeldFramePlace>{{200, kStoredB, 4}, {100, kStoredA, 10}}));
    store.seal();
    HeldStreamFrames* frames = store.stream_frames("Partitions/8");
    ASSERT_NE(frames, nullptr);
    // Kept out of order, found by place all the same.
    auto other = frames->take(100, kStoredA, 1 << 20);
    ASSERT_TRUE(other) << c.what;
    EXPECT_EQ(Bytes(other->bytes.begin(), other->bytes.end()), Bytes({4, 5, 6, 7, 8, 9}));
    auto taken = frames->take(c.offset, *c.stored, c.limit);
    EXPECT_EQ(taken.has_value(), c.given) << c.what;
    if (taken) {
      EXPECT_EQ(Bytes(taken->bytes.begin(), taken->bytes.end()), Bytes({0, 1, 2, 3}));
    }
    // Refused or given, it is not given again, not even as kept.
    EXPECT_EQ(frames->take(200, kStoredB, 1 << 20).has_value(), c.offset != 200) << c.what;
  }
}

TEST(HeldFrames, AGroupsBytesGoOnceEachOfItsFramesWasTaken) {
  HeldFrames store(100);
  const Bytes joined = counting_bytes(10, 0);
  ASSERT_TRUE(store.hold("Partitions/8", joined,
                         std::vector<HeldFramePlace>{{100, kStoredA, 4}, {200, kStoredB, 10}}));
  store.seal();
  HeldStreamFrames* frames = store.stream_frames("Partitions/8");
  auto first = frames->take(100, kStoredA, 1 << 20);
  ASSERT_TRUE(first);
  const std::weak_ptr<const Bytes> bytes = first->owner;
  first.reset();
  EXPECT_FALSE(bytes.expired());
  // Refused: its share goes as a taken one does.
  EXPECT_FALSE(frames->take(200, kStoredA, 1 << 20));
  EXPECT_TRUE(bytes.expired());
}

}  // namespace
}  // namespace quelmar
