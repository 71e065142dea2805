/*
 * Pins the lookups down at their limits: reads that just fit or just miss, a range that has run
 * out, and paths too short to match.
 */
#include "quelmar/native_views/small_lookups.hpp"

#include <limits>
#include <vector>

#include <gtest/gtest.h>

namespace quelmar::native_sheet {
namespace {

TEST(ReadElementIdAt, WidthsAndBounds) {
  const std::vector<std::uint8_t> minus_one{0xFF, 0xFF, 0xFF, 0xFF};
  EXPECT_EQ(read_element_id_at(4, 0, minus_one), -1);
  const std::vector<std::uint8_t> bytes{1, 0, 0, 0, 0, 0, 0, 0, 2, 0, 0, 0, 0, 0, 0};
  EXPECT_EQ(read_element_id_at(8, 0, bytes), 1);
  // Seven bytes remain from offset 8, one short for width 8; the next read needs four and fits.
  EXPECT_EQ(read_element_id_at(8, bytes.size() - 7, bytes), std::nullopt);
  EXPECT_EQ(read_element_id_at(4, 8, bytes), 2);
  EXPECT_EQ(read_element_id_at(4, bytes.size(), bytes), std::nullopt);
  // Adding the width to this offset would wrap to 3 and look in range.
  EXPECT_EQ(read_element_id_at(4, std::numeric_limits<std::uint64_t>::max(), bytes), std::nullopt);
  EXPECT_EQ(read_element_id_at(2, 0, bytes), std::nullopt);
}

TEST(NextDecimalExponent, FirstExactDecimalCount) {
  DecimalExponentRange quarter{0, 6};
  EXPECT_EQ(next_decimal_exponent(quarter, 0.25), 2);  // 0.25 * 100 = 25
  DecimalExponentRange sum{0, 6};
  EXPECT_EQ(next_decimal_exponent(sum, 0.1 + 0.2), 1);  // 3.0000000000000004 is close to 3
  DecimalExponentRange zero{0, 6};
  EXPECT_EQ(next_decimal_exponent(zero, 0), std::nullopt);
  EXPECT_TRUE(zero.exhausted);
  // 0.25 would give 2 in a fresh range; the failed walk for 0 has closed this one.
  EXPECT_EQ(next_decimal_exponent(zero, 0.25), std::nullopt);
  DecimalExponentRange again{0, 3};
  EXPECT_EQ(next_decimal_exponent(again, 0.5), 1);
  EXPECT_EQ(next_decimal_exponent(again, 0.5), 2);  // 50 is an integer too
  DecimalExponentRange at_limit{std::numeric_limits<std::int32_t>::max() - 1,
                                std::numeric_limits<std::int32_t>::max()};
  // 10^k is infinite here, and infinity minus its rounded self is NaN, so neither exponent passes
  // the closeness test.
  EXPECT_EQ(next_decimal_exponent(at_limit, 1e-300), std::nullopt);  // ends, does not wrap
}

TEST(ColourHex, LowByteFirst) {
  EXPECT_EQ(colour_hex(0x10FF00), "#00ff10");
  EXPECT_EQ(colour_hex(0), "#000000");
  EXPECT_EQ(colour_hex(0xFF0A0B0C), "#0c0b0a");
}

TEST(FirstModelPath, FirstMatchInOrder) {
  // The match ignores case, but the path comes back in its own spelling.
  const std::vector<std::string> paths{"x", "a.IFC", "b.rvt"};
  EXPECT_EQ(first_model_path(paths), "a.IFC");
  const std::vector<std::string> none{".rv", "model.dwg", ""};
  EXPECT_EQ(first_model_path(none), std::nullopt);
}

}  // namespace
}  // namespace quelmar::native_sheet
