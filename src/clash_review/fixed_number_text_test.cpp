// The exports' numbers must be the digits of the exact conversion, whatever
// shortcut writes them: checked against std::to_chars on the values where a
// shortcut goes wrong (halfway points, negative zero, large and odd values)
// and on a sweep of the sizes the exports write.

#include "src/clash_review/fixed_number_text.hpp"

#include <charconv>
#include <cmath>
#include <limits>
#include <random>
#include <string>

#include <gtest/gtest.h>

namespace dorvek {
namespace {

std::string exact(double value, int decimals) {
  char buffer[512];
  const auto result =
      std::to_chars(buffer, buffer + sizeof buffer, value, std::chars_format::fixed, decimals);
  return std::string(buffer, result.ptr);
}

std::string fixed(double value, int decimals) {
  std::string out = "|";
  append_fixed(out, value, decimals);
  return out.substr(1);
}

TEST(FixedNumberText, WritesTheTextsTheExportsShow) {
  struct Case {
    double value;
    int decimals;
    const char* text;
  };
  const Case cases[] = {
      {0.0, 4, "0.0000"},      {-0.0, 3, "-0.000"},
      {-0.00001, 3, "-0.000"}, {1.5, 0, "2"},
      {2.5, 0, "2"},           {0.125, 2, "0.12"},
      {0.375, 2, "0.38"},      {12.34567, 4, "12.3457"},
      {-3.04799, 1, "-3.0"},   {999.9999, 3, "1000.000"},
      {7.0, 0, "7"},           {1e20, 2, "100000000000000000000.00"},
      {0.1 + 0.2, 1, "0.3"},   {1.005, 2, "1.00"},
      {-2.675, 2, "-2.67"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(fixed(c.value, c.decimals), c.text) << c.value << " with " << c.decimals;
  }
  // Non-finite values still write something readable rather than garbage.
  EXPECT_EQ(fixed(std::numeric_limits<double>::infinity(), 2),
            exact(std::numeric_limits<double>::infinity(), 2));
  EXPECT_EQ(fixed(std::nan(""), 2), exact(std::nan(""), 2));
}

TEST(FixedNumberText, MatchesTheExactConversionOnSweepsAndNearTies) {
  std::mt19937_64 random(20261230);
  std::uniform_real_distribution<double> unit(-1.0, 1.0);
  std::uniform_int_distribution<int> scale(-6, 9);
  for (int decimals = 0; decimals <= 9; ++decimals) {
    for (int i = 0; i < 20'000; ++i) {
      const double value = unit(random) * std::pow(10.0, scale(random));
      ASSERT_EQ(fixed(value, decimals), exact(value, decimals)) << value;
    }
    // The neighbours of halfway points, where one rounding of the scaled
    // value would flip the last digit.
    const double step = std::pow(10.0, -decimals);
    for (int k = -2'000; k < 2'000; ++k) {
      const double halfway = (k + 0.5) * step;
      for (double value : {halfway, std::nextafter(halfway, 0.0), std::nextafter(halfway, 1e30),
                           std::nextafter(halfway, -1e30)}) {
        ASSERT_EQ(fixed(value, decimals), exact(value, decimals)) << value;
      }
    }
  }
}

}  // namespace
}  // namespace dorvek
