// The brand icon's pixels as the interface toolkit draws them.

#include "src/ui/brand_icon.hpp"

#include <gtest/gtest.h>
#include <zlib.h>

#include "src/ui/window_icon.hpp"

namespace dorvek {
namespace {

// compressBound gives an upper limit for the buffer; compress2 then writes the real length into
// `size`, and the resize cuts off the unused end so that the stream has no trailing bytes.
std::vector<unsigned char> zlib_of(const std::vector<unsigned char>& raw) {
  uLongf size = compressBound(raw.size());
  std::vector<unsigned char> out(size);
  EXPECT_EQ(compress2(out.data(), &size, raw.data(), raw.size(), 9), Z_OK);
  out.resize(size);
  return out;
}

TEST(BrandIcon, ColourIsMultipliedByAlphaAndOnlyAWholeIconDecodes) {
  const auto stored = brand_icon_pixels(window_icon_zlib());
  ASSERT_TRUE(stored);
  ASSERT_EQ(stored->size(), kWindowIconBytes);
  // The transparent corner is transparent black.
  EXPECT_EQ((std::vector<std::uint8_t>(stored->begin(), stored->begin() + 4)),
            (std::vector<std::uint8_t>{0, 0, 0, 0}));
  // Every pixel gets the same values, so checking the first one covers a full channel, one that
  // rounds down, one that rounds up and the unchanged alpha.
  std::vector<unsigned char> raw(kWindowIconBytes);
  for (std::size_t i = 0; i < raw.size(); i += 4) {
    raw[i] = 255, raw[i + 1] = 100, raw[i + 2] = 1, raw[i + 3] = 128;
  }
  const auto half = brand_icon_pixels(zlib_of(raw));
  ASSERT_TRUE(half);
  EXPECT_EQ((*half)[0], 128);  // 255 * 128 / 255
  EXPECT_EQ((*half)[1], 50);   // 100 * 128 / 255 = 50.2
  EXPECT_EQ((*half)[2], 1);    // 0.502 rounds up
  EXPECT_EQ((*half)[3], 128);
  // Both streams are valid zlib data; it is the decoded length, one byte short or one byte over,
  // that makes them fail.
  for (std::size_t size : {kWindowIconBytes - 1, kWindowIconBytes + 1}) {
    EXPECT_FALSE(brand_icon_pixels(zlib_of(std::vector<unsigned char>(size, 7))));
  }
  EXPECT_FALSE(brand_icon_pixels(std::vector<unsigned char>(64, 0xAB)));
}

}  // namespace
}  // namespace dorvek
