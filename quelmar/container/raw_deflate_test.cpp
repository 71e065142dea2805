#include "quelmar/container/raw_deflate.hpp"

#include <gtest/gtest.h>

#include "quelmar/container/bch_test_support.hpp"

namespace quelmar {
namespace {

using Bytes = std::vector<std::uint8_t>;

// Element-table-like data: 40-byte entries whose ids count up, which
// deflate shrinks far more than random bytes.
Bytes counting_entries(std::size_t entries) {
  Bytes out(entries * 40, 0);
  for (std::size_t e = 0; e < entries; ++e) {
    out[e * 40 + 12] = static_cast<std::uint8_t>(e);
    out[e * 40 + 13] = static_cast<std::uint8_t>(e >> 8);
    out[e * 40 + 32] = static_cast<std::uint8_t>(e);
    out[e * 40 + 33] = static_cast<std::uint8_t>(e >> 8);
  }
  return out;
}

// Inflation gives back every kind of data whatever its ratio (a stream that
// inflates to far more than its first room takes the room's growth), stops
// at the stream's end with bytes after it, and holds to its cap: exactly the
// cap passes, one byte less fails.
TEST(RawInflate, RoundTripsAtEveryRatioAndHoldsToItsCap) {
  const struct {
    const char* name;
    Bytes data;
  } cases[] = {
      {"random", testing::random_bytes(100000, 8)},
      {"entries", counting_entries(6000)},
      {"zeros, over a thousand to one", Bytes(3 << 20, 0)},
      {"one byte", Bytes{42}},
  };
  for (const auto& c : cases) {
    for (const int level : {1, 3}) {
      auto packed = raw_deflate(c.data, level);
      ASSERT_TRUE(packed.has_value()) << c.name;
      Bytes followed = *packed;
      followed.insert(followed.end(), {0x1f, 0x8b, 0xff, 0x00, 0x12});
      auto back = raw_inflate(followed, c.data.size());
      ASSERT_TRUE(back.has_value()) << c.name << " " << level;
      EXPECT_EQ(back->bytes, c.data) << c.name;
      EXPECT_EQ(back->consumed, packed->size()) << c.name;
      EXPECT_FALSE(raw_inflate(*packed, c.data.size() - 1).has_value()) << c.name;
    }
  }
}

TEST(RawInflate, RefusesCutAndDamagedStreams) {
  const Bytes data = counting_entries(6000);
  auto packed = raw_deflate(data, 1);
  ASSERT_TRUE(packed.has_value());
  const std::span<const std::uint8_t> all(*packed);
  EXPECT_FALSE(raw_inflate(all.first(all.size() / 2), data.size()).has_value());
  EXPECT_FALSE(raw_inflate(all.first(all.size() - 1), data.size()).has_value());
  EXPECT_FALSE(raw_inflate({}, data.size()).has_value());
  // A reserved block type (3) in the first block's header.
  const Bytes reserved = {0x07, 0x00, 0x00};
  EXPECT_FALSE(raw_inflate(reserved, 1000).has_value());
}

}  // namespace
}  // namespace quelmar
