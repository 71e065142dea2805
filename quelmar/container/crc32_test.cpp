#include "quelmar/container/crc32.hpp"

#include <string_view>

#include <gtest/gtest.h>
#include <zlib.h>

#include "quelmar/container/bch_test_support.hpp"

namespace quelmar {
namespace {

std::span<const std::uint8_t> ascii(std::string_view s) {
  return {reinterpret_cast<const std::uint8_t*>(s.data()), s.size()};
}

std::uint32_t one_byte_at_a_time(std::span<const std::uint8_t> bytes) {
  std::uint32_t reg = 0xFFFFFFFFu;
  for (std::uint8_t b : bytes) reg = crc32_table()[(reg ^ b) & 0xFFu] ^ (reg >> 8);
  return ~reg;
}

TEST(Crc32, KnownValues) {
  EXPECT_EQ(crc32({}), 0u);
  EXPECT_EQ(crc32(ascii("123456789")), 0xCBF43926u);
  const std::uint8_t zero = 0;
  EXPECT_EQ(crc32(std::span<const std::uint8_t>(&zero, 1)), 0xD202EF8Du);
  EXPECT_EQ(crc32_table()[0], 0u);
  EXPECT_EQ(crc32_table()[1], 0x77073096u);
  EXPECT_EQ(crc32_table()[128], 0xEDB88320u);
}

TEST(Crc32, EveryLengthMatchesTheByteLoopAndZlib) {
  const auto data = testing::random_bytes(1031, 7);
  for (std::size_t n = 0; n <= data.size(); ++n) {
    const auto part = std::span<const std::uint8_t>(data).first(n);
    const std::uint32_t c = crc32(part);
    ASSERT_EQ(c, one_byte_at_a_time(part)) << n;
    ASSERT_EQ(c, ::crc32(0, part.data(), static_cast<uInt>(n))) << n;
  }
}

TEST(Crc32, UpdateContinuesAcrossAnySplit) {
  const auto data = testing::random_bytes(257, 9);
  const std::span<const std::uint8_t> all(data);
  for (std::size_t cut = 0; cut <= data.size(); cut += 3)
    ASSERT_EQ(crc32_update(crc32(all.first(cut)), all.subspan(cut)), crc32(all)) << cut;
  EXPECT_EQ(crc32_update(0, all), crc32(all));
  // No more bytes leave any checksum as it was.
  EXPECT_EQ(crc32_update(crc32(all), {}), crc32(all));
  EXPECT_EQ(crc32_update(0xDEADBEEFu, {}), 0xDEADBEEFu);
}

TEST(Crc32, LongBuffersMatchTheByteLoop) {
  // Long inputs take the wide paths (several bytes a step, and carry-less
  // multiplies), which short ones never reach; an odd length and an odd
  // start leave both an unaligned head and tail.
  const auto data = testing::random_bytes((std::size_t{1} << 20) + 13, 11);
  const auto part = std::span<const std::uint8_t>(data).subspan(3);
  EXPECT_EQ(crc32(part), one_byte_at_a_time(part));
  EXPECT_EQ(crc32_update(crc32(part.first(70001)), part.subspan(70001)), crc32(part));
}

}  // namespace
}  // namespace quelmar
