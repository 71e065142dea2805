// The three-decimal numbers against std::to_chars, a writer of such numbers
// nobody here wrote, and blocks that join in item order.

#include "src/export/vector/text_blocks.hpp"

#include <cctype>
#include <charconv>
#include <cmath>
#include <cstdint>
#include <limits>
#include <random>
#include <string>

#include <gtest/gtest.h>

namespace dorvek {
namespace {

std::string by_to_chars(double value) {
  char buffer[400];
  const auto [end, error] =
      std::to_chars(buffer, buffer + sizeof buffer, value, std::chars_format::fixed, 3);
  return {buffer, end};
}

void expect_fixed3(double value) {
  char buffer[400];
  char* end = put_fixed3(buffer, value);
  EXPECT_EQ(std::string(buffer, end), by_to_chars(value)) << value;
  EXPECT_EQ(fixed3_length(value), static_cast<std::size_t>(end - buffer)) << value;
}

TEST(ThreeDecimals, AsToCharsWritesThem) {
  // Halves in binary, ties close to a half, powers of ten reached by
  // rounding, signs of zero, and values past the fast path's range.
  for (const double value : {0.0,
                             -0.0,
                             0.0005,
                             -0.0005,
                             0.0015,
                             0.00049999999999999,
                             1234.5,
                             -0.25,
                             9.9995,
                             9.9996,
                             99.99951,
                             999999.9995,
                             2.675,
                             1.0005,
                             -1e-300,
                             5e-324,
                             1e14,
                             9.99e14,
                             1e15,
                             1e16,
                             1e300,
                             -1.7976931348623157e308,
                             std::numeric_limits<double>::infinity(),
                             std::numeric_limits<double>::quiet_NaN()}) {
    expect_fixed3(value);
  }
  std::mt19937_64 random(7);
  for (int i = 0; i < 300000; ++i) {
    const double thousandth_ties =
        static_cast<double>(static_cast<std::int64_t>(random() % 4000000) - 2000000) / 2000.0;
    const double wide =
        std::ldexp(static_cast<double>(random() >> 11), static_cast<int>(random() % 90) - 75);
    expect_fixed3(thousandth_ties);
    expect_fixed3(i % 2 ? wide : -wide);
  }
}

// Blocks of numbers of every length, up to hundreds of digits, so that a
// block's buffer grows past its first room and a kept buffer is used again.
TEST(TextBlocks, JoinInItemOrderAroundHeadAndTail) {
  const auto value = [](std::size_t i) {
    return static_cast<double>(i) / 3 *
           std::pow(10.0, static_cast<double>(i % 5 == 0 ? 290 : i % 7));
  };
  for (const std::size_t count : {0u, 1u, 7u, 64u, 1000u, 5000u}) {
    const std::string file = write_in_blocks(
        "head:", count, 700,
        [&](std::size_t first, std::size_t last, BlockWriter& out) {
          for (std::size_t i = first; i < last; ++i) {
            out.item();
            out.hex(i);
            out.text(",");
            out.fixed3(value(i));
            out.text(";");
          }
        },
        ":tail");
    std::string want = "head:";
    for (std::size_t i = 0; i < count; ++i) {
      char hex[17];
      char* digits_end = std::to_chars(hex, hex + 16, i, 16).ptr;
      std::string digits(hex, digits_end);
      for (char& c : digits) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
      want += digits + "," + by_to_chars(value(i)) + ";";
    }
    want += ":tail";
    EXPECT_EQ(file, want) << count;
  }
}

}  // namespace
}  // namespace dorvek
