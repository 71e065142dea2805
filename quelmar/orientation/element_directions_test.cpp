#include "quelmar/orientation/element_directions.hpp"

#include <bit>
#include <cmath>
#include <cstring>
#include <limits>
#include <numbers>
#include <random>

#include <gtest/gtest.h>

namespace quelmar {
namespace {

using Bytes = std::vector<std::uint8_t>;

void put_u64(Bytes& bytes, std::size_t at, std::uint64_t v) {
  if (bytes.size() < at + 8) bytes.resize(at + 8, 0xAA);
  for (int i = 0; i < 8; ++i) bytes[at + i] = static_cast<std::uint8_t>(v >> (8 * i));
}
void put_f64(Bytes& bytes, std::size_t at, double v) {
  put_u64(bytes, at, std::bit_cast<std::uint64_t>(v));
}
void put_direction(Bytes& bytes, std::size_t at, double x, double y, double z = 0.0) {
  put_f64(bytes, at, x);
  put_f64(bytes, at + 8, y);
  put_f64(bytes, at + 16, z);
}

constexpr double kHalfRoot = 0.7071067811865476;

TEST(DirectionCode, UnitHorizontalVectorsFoldedIntoAQuarterTurn) {
  const std::uint64_t pz = 0, nz = 0x8000000000000000ull;
  EXPECT_EQ(direction_code(kHalfRoot, kHalfRoot, pz), 4500);
  EXPECT_EQ(direction_code(-kHalfRoot, kHalfRoot, nz), 4500);           // 135° folds to 45°
  EXPECT_EQ(direction_code(0.70710678, 0.70710678, pz), std::nullopt);  // not unit within 1e-9
  EXPECT_EQ(direction_code(1.0, 0.0, pz), std::nullopt);                // axis-aligned
  EXPECT_EQ(direction_code(1e-7, 1.0, pz), std::nullopt);
  EXPECT_EQ(direction_code(kHalfRoot, kHalfRoot, std::bit_cast<std::uint64_t>(1.0)), std::nullopt);
  const double a = 89.996 * std::numbers::pi / 180;
  EXPECT_EQ(direction_code(std::cos(a), std::sin(a), pz), 0);  // 9000 wraps to 0
  const double b = 30.0 * std::numbers::pi / 180;
  EXPECT_EQ(direction_code(std::cos(b), std::sin(b), pz), 3000);
  EXPECT_EQ(direction_code(-std::sin(b), std::cos(b), pz), 3000);  // 120°
}

TEST(FindUnitDirections, AnyAlignmentInOffsetOrder) {
  Bytes bytes(200, 0x11);
  put_direction(bytes, 3, kHalfRoot, kHalfRoot);
  put_direction(bytes, 61, -kHalfRoot, kHalfRoot, -0.0);
  std::vector<UnitDirection> found;
  find_unit_directions(bytes, 0, bytes.size(), found);
  EXPECT_EQ(found, (std::vector<UnitDirection>{{3, 4500}, {61, 4500}}));
  // The window's end is exclusive and the buffer bounds the read.
  found.clear();
  find_unit_directions(bytes, 0, 61, found);
  EXPECT_EQ(found.size(), 1u);
  found.clear();
  find_unit_directions(Bytes(22, 0), 0, 22, found);
  EXPECT_TRUE(found.empty());
}

TEST(ElementIdFilter, BitmapOrHashByIdSpan) {
  EXPECT_FALSE(ElementIdFilter::from_ids({}));
  const std::vector<std::int64_t> dense{5, 70, 1'000'000};
  const auto bitmap = ElementIdFilter::from_ids(dense);
  ASSERT_TRUE(bitmap);
  const std::vector<std::int64_t> sparse{-3, 1ll << 40};
  const auto hashed = ElementIdFilter::from_ids(sparse);
  ASSERT_TRUE(hashed);
  for (std::int64_t id : dense) EXPECT_TRUE(bitmap->contains(id));
  for (std::int64_t id : {4ll, 6ll, 69ll, 999'999ll, 2'000'000ll})
    EXPECT_FALSE(bitmap->contains(id));
  EXPECT_TRUE(hashed->contains(-3));
  EXPECT_TRUE(hashed->contains(1ll << 40));
  EXPECT_FALSE(hashed->contains(0));
}

TEST(ScanRanges, OccurrencesWindowsAndCounts) {
  Bytes bytes(3000, 0x55);
  put_u64(bytes, 100, 42);
  put_direction(bytes, 150, kHalfRoot, kHalfRoot);
  put_u64(bytes, 400, 42);  // its window overlaps the first one's
  put_direction(bytes, 900, std::cos(0.5), std::sin(0.5));
  put_u64(bytes, 2992, 7);  // the last possible offset of the buffer
  const std::vector<std::int64_t> ids{7, 42};
  const auto filter = ElementIdFilter::from_ids(ids);
  ASSERT_TRUE(filter);
  DirectionMap map;
  const ByteRange whole{0, bytes.size()};
  filter->scan_ranges(bytes, {&whole, 1}, kDirectionWindowBytes, map);
  ASSERT_TRUE(map.contains(42));
  EXPECT_FALSE(map.contains(7));  // no direction after it
  const std::int32_t half_radian = *direction_code(std::cos(0.5), std::sin(0.5), 0);
  // 150 is in the first window only; 900 in both.
  EXPECT_EQ(map[42], (DirectionHistogram{{4500, 1}, {half_radian, 2}}));

  DirectionMap short_range;
  const ByteRange seven{100, 107};
  filter->scan_ranges(bytes, {&seven, 1}, kDirectionWindowBytes, short_range);
  EXPECT_TRUE(short_range.empty());

  // A range past the buffer's end is cut to it.
  DirectionMap cut;
  const ByteRange tail{2992, 3092};
  filter->scan_ranges(bytes, {&tail, 1}, kDirectionWindowBytes, cut);
  EXPECT_TRUE(cut.empty());
}

TEST(CollectElementDirections, EmptyIdSetChangesNothing) {
  Bytes bytes(100, 0);
  put_u64(bytes, 0, 1);
  put_direction(bytes, 20, kHalfRoot, kHalfRoot);
  DirectionMap map{{9, {{1, 1}}}};
  collect_element_directions(bytes, {}, {}, kDirectionWindowBytes, map);
  EXPECT_EQ(map.size(), 1u);
  const std::vector<std::int64_t> ids{1};
  collect_element_directions(bytes, {}, ids, kDirectionWindowBytes, map);  // whole buffer
  EXPECT_EQ(map[1], (DirectionHistogram{{4500, 1}}));
}

// The chunked scan on the pool and the one-range scan see the same
// occurrences (windows reach past chunk ends), so the counts agree.
TEST(ScanPartitionDirections, ChunkedEqualsOneRange) {
  std::mt19937_64 random(7);
  Bytes bytes(1'300'000);
  for (auto& b : bytes) b = static_cast<std::uint8_t>(random() % 4 == 0 ? random() : 0);
  std::vector<std::int64_t> ids;
  for (int i = 0; i < 400; ++i) {
    const std::int64_t id = 1000 + i % 37;
    ids.push_back(id);
    const std::size_t at = random() % (bytes.size() - 1300);
    put_u64(bytes, at, static_cast<std::uint64_t>(id));
    const double angle = static_cast<double>(random() % 8000 + 500) / 100 * std::numbers::pi / 180;
    put_direction(bytes, at + 8 + random() % 1000, std::cos(angle), std::sin(angle));
  }
  // Occurrences straddling a chunk boundary.
  put_u64(bytes, 256 * 1024 - 3, 1000);
  put_direction(bytes, 256 * 1024 + 40, kHalfRoot, kHalfRoot);
  const auto filter = ElementIdFilter::from_ids(ids);
  ASSERT_TRUE(filter);
  DirectionMap single;
  const ByteRange whole{0, bytes.size()};
  filter->scan_ranges(bytes, {&whole, 1}, kDirectionWindowBytes, single);
  const DirectionMap chunked = scan_partition_directions(bytes, *filter);
  EXPECT_FALSE(single.empty());
  EXPECT_EQ(chunked, single);
}

// The search takes 64 offsets at a time and looks up only those whose bytes
// can hold an id of the set; a set with a negative id is searched one
// offset at a time. With a negative id no buffer holds beside them, the
// same ids must be found at the same offsets, whatever their byte widths: a
// mask that leaves out an offset holding an id (its high zero bytes or its
// lowest needed byte taken one too far, a block's last offsets) loses its
// counts.
TEST(ScanRanges, BlocksOfOffsetsFindWhatOffsetByOffsetFinds) {
  struct Case {
    const char* name;
    std::vector<std::int64_t> ids;
    std::size_t found_at_least;
  };
  const std::vector<Case> cases{
      {"one-byte ids", {3, 90, 255}, 3},
      {"three-byte ids", {65'536, 70'000, 16'777'215}, 3},
      {"three-byte ids whose highest bytes are 2 and 3", {192'530, 195'000, 198'675}, 3},
      {"two-byte ids of one highest byte", {0x4100, 0x41FF}, 2},
      {"ids from one to five bytes", {1, 300, 70'000, 20'000'000, 5'000'000'000}, 5},
      {"the id zero", {0, 2, 4'000}, 3},
      {"ids of seven bytes", {1ll << 48, (1ll << 56) - 1}, 2},
      {"ids past 2^56, taken one offset at a time", {1ll << 57, 1}, 2},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    std::mt19937_64 random(11);
    Bytes bytes(20'000);
    // Mostly zeros, as records are: most offsets have zero high bytes.
    for (auto& b : bytes) b = static_cast<std::uint8_t>(random() % 3 == 0 ? random() : 0);
    std::vector<std::size_t> at;
    for (int i = 0; i < 150; ++i) at.push_back(random() % (bytes.size() - 8));
    // Offsets at the ends of 64-offset blocks, the last ones of the short
    // range below and past it, and the buffer's last one.
    for (std::size_t edge :
         {63u, 64u, 127u, 128u, 10'003u, 10'045u, 10'046u, 10'047u, 19'927u, 19'935u, 19'992u})
      at.push_back(edge);
    for (std::size_t i = 0; i < at.size(); ++i) {
      put_u64(bytes, at[i], static_cast<std::uint64_t>(c.ids[i % c.ids.size()]));
      const double angle =
          static_cast<double>(random() % 8000 + 500) / 100 * std::numbers::pi / 180;
      const std::size_t direction = at[i] + 8 + random() % 200;
      if (direction + 24 <= bytes.size())
        put_direction(bytes, direction, std::cos(angle), std::sin(angle));
    }
    ASSERT_EQ(bytes.size(), 20'000u);
    std::vector<std::int64_t> with_negative = c.ids;
    constexpr std::int64_t kNegative = -0x0123'4567'89AB'CDEF;
    with_negative.push_back(kNegative);
    const auto filter = ElementIdFilter::from_ids(c.ids);
    const auto by_offset = ElementIdFilter::from_ids(with_negative);
    ASSERT_TRUE(filter && by_offset);
    // The whole buffer, and a range ending short of it where the offsets
    // past its last one hold ids (its last offset the second last of a
    // block of 64), and one shorter than a block.
    for (const ByteRange range :
         {ByteRange{0, bytes.size()}, ByteRange{0, 10'054}, ByteRange{10'001, 10'054}}) {
      SCOPED_TRACE(range.end - range.start);
      DirectionMap found;
      filter->scan_ranges(bytes, {&range, 1}, kDirectionWindowBytes, found);
      DirectionMap expected;
      by_offset->scan_ranges(bytes, {&range, 1}, kDirectionWindowBytes, expected);
      EXPECT_FALSE(expected.contains(kNegative));
      EXPECT_GE(found.size(), range.start == 0 ? c.found_at_least : 1);
      EXPECT_EQ(found, expected);
    }
  }
}

TEST(OrientedFootprint, DominantDirectionTurnsTheExtent) {
  // A 10 × 1 rectangle turned by 30°.
  const double t = 30.0 * std::numbers::pi / 180;
  const double c = std::cos(t), s = std::sin(t);
  const double ex = 10 * c + 1 * s, ey = 10 * s + 1 * c;
  const auto footprint = oriented_footprint({{3000, 5}, {1200, 2}}, ex, ey);
  ASSERT_TRUE(footprint);
  EXPECT_NEAR(footprint->long_side, 10, 1e-9);
  EXPECT_NEAR(footprint->short_side, 1, 1e-9);
  EXPECT_NEAR(footprint->angle, t, 1e-12);

  // Turned by 120°: the dominant code is still 30°, and the long side lies across.
  const auto across = oriented_footprint({{3000, 5}}, 1 * c + 10 * s, 1 * s + 10 * c);
  ASSERT_TRUE(across);
  EXPECT_NEAR(across->angle, t + std::numbers::pi / 2, 1e-12);

  // On a tie the smaller code wins: 3° here, not 12°.
  const double three = 3.0 * std::numbers::pi / 180;
  const auto tie = oriented_footprint({{300, 5}, {1200, 5}}, 10 * std::cos(three) + std::sin(three),
                                      10 * std::sin(three) + std::cos(three));
  ASSERT_TRUE(tie);
  EXPECT_NEAR(tie->angle, three, 1e-12);
  EXPECT_NEAR(tie->long_side, 10, 1e-9);

  struct Case {
    const char* name;
    DirectionHistogram histogram;
    double ex, ey;
    bool found;
  };
  const Case cases[] = {
      {"tie goes to the smaller code",
       {{300, 5}, {1200, 5}},
       10 * std::cos(0.0524) + std::sin(0.0524),
       10 * std::sin(0.0524) + std::cos(0.0524),
       true},
      {"seen only twice", {{3000, 2}}, ex, ey, false},
      {"near 45 degrees", {{4500, 9}}, 8, 8, false},
      {"code 99 is below 1 degree", {{99, 9}}, ex, ey, false},
      {"code 8901 is above 89 degrees", {{8901, 9}}, ex, ey, false},
      {"not elongated", {{3000, 9}}, 2 * c + 1.5 * s, 2 * s + 1.5 * c, false},
      {"a side would be negative", {{3000, 9}}, 1, 10, false},
      {"empty histogram", {}, ex, ey, false},
  };
  for (const Case& k : cases) {
    EXPECT_EQ(oriented_footprint(k.histogram, k.ex, k.ey).has_value(), k.found) << k.name;
  }
  EXPECT_TRUE(oriented_footprint({{100, 3}}, 10 * std::cos(0.01745) + std::sin(0.01745),
                                 10 * std::sin(0.01745) + std::cos(0.01745)));
}

}  // namespace
}  // namespace quelmar
