#include "src/ui/window_icon.hpp"

#include <vector>

#include <gtest/gtest.h>
#include <zlib.h>

namespace dorvek {
namespace {

std::vector<unsigned char> zlib_of(const std::vector<unsigned char>& raw) {
  uLongf size = compressBound(raw.size());
  std::vector<unsigned char> out(size);
  EXPECT_EQ(compress2(out.data(), &size, raw.data(), raw.size(), 9), Z_OK);
  out.resize(size);
  return out;
}

TEST(WindowIconTest, StoredIconInflatesToSixtyFourSquarePixels) {
  std::vector<unsigned char> pixels = decode_window_icon(window_icon_zlib());
  ASSERT_EQ(pixels.size(), kWindowIconBytes);
  // Transparent corners around an opaque tile: the picture is really there.
  EXPECT_EQ(pixels[3], 0);
  EXPECT_EQ(pixels[(32 * 64 + 4) * 4 + 3], 255);
}

TEST(WindowIconTest, AnyOtherStreamGivesNoIcon) {
  EXPECT_TRUE(decode_window_icon({}).empty());
  EXPECT_TRUE(
      decode_window_icon(zlib_of(std::vector<unsigned char>(kWindowIconBytes - 1, 7))).empty());
  EXPECT_TRUE(
      decode_window_icon(zlib_of(std::vector<unsigned char>(kWindowIconBytes + 1, 7))).empty());
  // A stream that would inflate to 64 MiB is cut off after one byte too many.
  EXPECT_TRUE(decode_window_icon(zlib_of(std::vector<unsigned char>(64 << 20, 0))).empty());
  auto good = zlib_of(std::vector<unsigned char>(kWindowIconBytes, 9));
  EXPECT_EQ(decode_window_icon(good).size(), kWindowIconBytes);
  // Damage after the pixels (the checksum) still leaves a complete picture;
  // damage inside the data does not.
  auto bad_checksum = good;
  bad_checksum.back() ^= 0xFF;
  EXPECT_EQ(decode_window_icon(bad_checksum).size(), kWindowIconBytes);
  auto truncated = std::vector<unsigned char>(good.begin(), good.begin() + good.size() / 2);
  EXPECT_TRUE(decode_window_icon(truncated).empty());
  auto garbage = std::vector<unsigned char>(100, 0xAB);
  EXPECT_TRUE(decode_window_icon(garbage).empty());
}

}  // namespace
}  // namespace dorvek
