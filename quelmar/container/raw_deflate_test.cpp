#include "quelmar/container/raw_deflate.hpp"

#include <string>
#include <thread>

#include <gtest/gtest.h>
#include <zlib.h>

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

// Inflated by zlib directly, not through our wrapper.
Bytes zlib_inflate(const Bytes& deflated, std::size_t size) {
  z_stream strm{};
  EXPECT_EQ(inflateInit2(&strm, -15), Z_OK);
  Bytes out(size + 1);
  strm.next_in = const_cast<Bytef*>(deflated.data());
  strm.avail_in = static_cast<uInt>(deflated.size());
  strm.next_out = out.data();
  strm.avail_out = static_cast<uInt>(out.size());
  EXPECT_EQ(inflate(&strm, Z_FINISH), Z_STREAM_END);
  EXPECT_EQ(strm.avail_in, 0u) << "the stream ends where the bytes do";
  out.resize(strm.total_out);
  inflateEnd(&strm);
  return out;
}

// Records of a partition frame look much like this: short runs of numbers
// and names, repeated with small changes.
Bytes record_like(std::size_t n) {
  Bytes out;
  for (std::uint32_t i = 0; out.size() < n; ++i) {
    const std::string field = "m_elemId=" + std::to_string(i * 7 % 1000) + ";Wall;";
    out.insert(out.end(), field.begin(), field.end());
    out.push_back(static_cast<std::uint8_t>(i));
  }
  out.resize(n);
  return out;
}

TEST(RawDeflate, EveryLevelRoundTripsThroughZlib) {
  struct Case {
    const char* what;
    Bytes input;
  };
  const std::vector<Case> cases = {
      {"nothing", {}},
      {"one byte", {0x42}},
      {"incompressible", testing::random_bytes(200'000, 3)},
      {"record-like, larger than the window", record_like(300'000)},
      {"one byte value", Bytes(1 << 20, 0)},
  };
  for (const Case& c : cases) {
    for (int level = 0; level <= kMaxDeflateLevel; ++level) {
      auto deflated = raw_deflate(c.input, level);
      ASSERT_TRUE(deflated.has_value()) << c.what << " " << level;
      EXPECT_EQ(zlib_inflate(*deflated, c.input.size()), c.input) << c.what << " " << level;
      auto back = raw_inflate(*deflated, c.input.size());
      ASSERT_TRUE(back.has_value()) << c.what << " " << level;
      EXPECT_EQ(back->consumed, deflated->size());
    }
  }
}

TEST(RawDeflate, TheSameInputGivesTheSameBytesOnAnyThread) {
  const Bytes input = record_like(150'000);
  const Bytes other = testing::random_bytes(70'000, 5);
  const Bytes first = raw_deflate(input, kWritebackDeflateLevel).value();
  // A compressor used for other input in between keeps nothing of it.
  ASSERT_TRUE(raw_deflate(other, kWritebackDeflateLevel).has_value());
  EXPECT_EQ(raw_deflate(input, kWritebackDeflateLevel).value(), first);
  Bytes elsewhere;
  std::thread([&] { elsewhere = raw_deflate(input, kWritebackDeflateLevel).value(); }).join();
  EXPECT_EQ(elsewhere, first);
  EXPECT_LT(first.size(), input.size() / 4) << "record-like bytes compress";
}

}  // namespace
}  // namespace quelmar
