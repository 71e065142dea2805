/*
 * Checks the number formatters against a table of exact texts, the extreme integers and a million
 * random doubles, and checks that parse reads such numbers back to the same value. Two small
 * helpers produce the text for each exponent sign style, so a table row states both.
 */
#include "src/json/number_text.hpp"

#include <bit>
#include <cmath>
#include <cstring>
#include <limits>
#include <random>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "src/json/document.hpp"

namespace dorvek::json {
namespace {

std::string stored_text(double v) {
  // The buffer is exactly the promised maximum, with no room for a terminator. The call that fills
  // it is an argument of the string constructor, so it has finished before the constructor reads
  // the bytes.
  char text[kMaxDoubleText];
  return std::string(text, format_double(text, v, ExponentSign::Always));
}

std::string message_text(double v) {
  char text[kMaxDoubleText];
  return std::string(text, format_double(text, v, ExponentSign::NegativeOnly));
}

struct FloatCase {
  double value;
  const char* stored;   // what the writer stores
  const char* message;  // how a reader message shows the number
};

// The rows 1e-5 and 1e-6, like 1e15 and 1e16, sit on either side of a switch between plain and
// exponent notation. The last row fills all 24 bytes: a sign, "0.", four zeros and 17 digits.
const FloatCase kFloats[] = {
    {0.0, "0.0", "0.0"},
    {-0.0, "-0.0", "-0.0"},
    {1.0, "1.0", "1.0"},
    {3.0, "3.0", "3.0"},
    {0.25, "0.25", "0.25"},
    {100.0, "100.0", "100.0"},
    {0.1, "0.1", "0.1"},
    {1.5, "1.5", "1.5"},
    {-2.5, "-2.5", "-2.5"},
    {123456.789, "123456.789", "123456.789"},
    {0.000123, "0.000123", "0.000123"},
    {1e-5, "0.00001", "0.00001"},
    {1e-6, "1e-6", "1e-6"},
    {1e-7, "1e-7", "1e-7"},
    {1.25e-7, "1.25e-7", "1.25e-7"},
    {1e15, "1000000000000000.0", "1000000000000000.0"},
    {9007199254740992.0, "9007199254740992.0", "9007199254740992.0"},  // 2^53
    {1e16, "1e+16", "1e16"},
    {1.5e16, "1.5e+16", "1.5e16"},
    {18014398509481984.0, "1.8014398509481984e+16", "1.8014398509481984e16"},  // 2^54
    {std::numeric_limits<double>::max(), "1.7976931348623157e+308", "1.7976931348623157e308"},
    {-std::numeric_limits<double>::max(), "-1.7976931348623157e+308", "-1.7976931348623157e308"},
    {std::numeric_limits<double>::denorm_min(), "5e-324", "5e-324"},
    {-1.2345678901234568e-5, "-0.000012345678901234568", "-0.000012345678901234568"},
};

TEST(NumberText, FloatLayouts) {
  for (const FloatCase& c : kFloats) {
    EXPECT_EQ(stored_text(c.value), c.stored) << c.stored;
    EXPECT_EQ(message_text(c.value), c.message) << c.message;
    EXPECT_LE(stored_text(c.value).size(), kMaxDoubleText);
  }
}

TEST(NumberText, ReaderTakesBothExponentForms) {
  for (const char* text :
       {"1e16", "1e+16", "1E16", "1E+16", "10000000000000000", "1.0e16", "100e14"}) {
    // Each spelling means 10^16, which a double holds exactly, so plain equality is right even for
    // the integer form.
    const auto v = parse<double>(std::string_view(text));
    ASSERT_TRUE(v.has_value()) << text;
    EXPECT_EQ(*v, 1e16) << text;
  }
  // Too small for any double: the result is zero, not an error.
  const auto tiny = parse<double>(std::string_view("1e-400"));
  ASSERT_TRUE(tiny.has_value());
  EXPECT_EQ(*tiny, 0.0);
  EXPECT_EQ(*parse<double>(std::string_view("7")), 7.0);
  // -0.0 compares equal to 0.0, so the sign bit has to be tested.
  EXPECT_TRUE(std::signbit(*parse<double>(std::string_view("-0"))));
}

struct IntegerCase {
  std::string text;
  std::int64_t i64;
};

TEST(NumberText, IntegerTexts) {
  char text[kMaxIntegerText];
  // A sign and 19 digits fill the 20 bytes exactly, as do the 20 digits of the largest unsigned
  // value.
  EXPECT_EQ(std::string(text, format_i64(text, std::numeric_limits<std::int64_t>::min())),
            "-9223372036854775808");
  EXPECT_EQ(std::string(text, format_i64(text, std::numeric_limits<std::int64_t>::max())),
            "9223372036854775807");
  EXPECT_EQ(std::string(text, format_u64(text, std::numeric_limits<std::uint64_t>::max())),
            "18446744073709551615");
  EXPECT_EQ(std::string(text, format_i64(text, -128)), "-128");
  // 0 takes the single-digit ending, 10 and 99 the two-digit one, and 100 is the smallest value
  // that enters the loop.
  EXPECT_EQ(std::string(text, format_u64(text, 0)), "0");
  EXPECT_EQ(std::string(text, format_u64(text, 10)), "10");
  EXPECT_EQ(std::string(text, format_u64(text, 99)), "99");
  EXPECT_EQ(std::string(text, format_u64(text, 100)), "100");
  EXPECT_EQ(std::string(text, format_u64(text, 65535)), "65535");
}

TEST(NumberText, MillionRandomFiniteDoublesRoundTripBitForBit) {
  // Random bit patterns cover every exponent, subnormals and both zeros; the
  // whole list goes through one writer and one reader, as a stored document
  // would, so the loop stays tight enough for sanitizer builds.
  constexpr std::size_t kCount = 1'000'000;
  std::mt19937_64 random(20240611);
  std::vector<double> values;
  values.reserve(kCount);
  while (values.size() < kCount) {
    const double v = std::bit_cast<double>(random());
    // Infinities and NaNs are drawn again, since format_double refuses them.
    if (std::isfinite(v)) values.push_back(v);
  }
  const auto text = to_json(values, JsonLayout::Compact);
  ASSERT_TRUE(text.has_value());
  const auto back = parse<std::vector<double>>(*text);
  ASSERT_TRUE(back.has_value()) << back.error().display();
  ASSERT_EQ(back->size(), kCount);
  std::size_t mismatches = 0;
  for (std::size_t i = 0; i < kCount; ++i) {
    // Comparing bits tells -0.0 from 0.0, and counting gives one failure instead of up to a
    // million.
    mismatches +=
        std::bit_cast<std::uint64_t>((*back)[i]) != std::bit_cast<std::uint64_t>(values[i]);
  }
  EXPECT_EQ(mismatches, 0u);
}

}  // namespace
}  // namespace dorvek::json
