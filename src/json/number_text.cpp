/*
 * Turns integers and finite doubles into JSON number text in a buffer the caller supplies,
 * returning the byte count and writing no terminator. Integers are built two digits at a time from
 * a table filled at compile time, and negative ones reuse the unsigned path after their sign.
 * Doubles get their digits from std::to_chars in scientific form, which is taken apart into digits
 * and exponent and laid out again.
 */
#include "src/json/number_text.hpp"

#include <array>
#include <charconv>
#include <cmath>
#include <cstring>

#include "quelmar/base/check.hpp"

namespace dorvek::json {
namespace {

// The pair for v sits at bytes 2v and 2v+1, tens digit first, so 35 is read from bytes 70 and 71.
constexpr std::array<char, 200> make_digit_pairs() {
  std::array<char, 200> pairs{};
  for (int i = 0; i < 100; ++i) {
    pairs[2 * i] = static_cast<char>('0' + i / 10);
    pairs[2 * i + 1] = static_cast<char>('0' + i % 10);
  }
  return pairs;
}
constexpr std::array<char, 200> kDigitPairs = make_digit_pairs();

}  // namespace

std::size_t format_u64(char* out, std::uint64_t value) {
  char scratch[kMaxIntegerText];
  // Digits fill scratch from its end because their count is not known yet: 65535 gives 35, then
  // 55, then a single 6, and those five bytes are copied to out.
  char* p = scratch + kMaxIntegerText;
  while (value >= 100) {
    const auto pair = static_cast<unsigned>(value % 100);
    value /= 100;
    p -= 2;
    std::memcpy(p, &kDigitPairs[2 * pair], 2);
  }
  if (value >= 10) {
    p -= 2;
    std::memcpy(p, &kDigitPairs[2 * value], 2);
  } else {
    *--p = static_cast<char>('0' + value);
  }
  const auto count = static_cast<std::size_t>(scratch + kMaxIntegerText - p);
  std::memcpy(out, p, count);
  return count;
}

std::size_t format_i64(char* out, std::int64_t value) {
  if (value >= 0) return format_u64(out, static_cast<std::uint64_t>(value));
  // Negate in unsigned arithmetic so that the smallest value has a magnitude.
  out[0] = '-';
  return 1 + format_u64(out + 1, 0 - static_cast<std::uint64_t>(value));
}

std::size_t format_double(char* out, double value, ExponentSign sign) {
  QUELMAR_CHECK(std::isfinite(value), "format_double takes finite values only");
  // std::to_chars without a precision gives the shortest round-trip digits (the
  // nearest on a tie) as d.ddde±XX; only the layout is ours.
  char sci[40];
  const auto result = std::to_chars(sci, sci + sizeof sci, value, std::chars_format::scientific);
  QUELMAR_CHECK(result.ec == std::errc{}, "to_chars of a finite double");
  const char* p = sci;
  const char* const end = result.ptr;
  char* o = out;
  if (*p == '-') {
    *o++ = '-';
    ++p;
  }
  char digits[17];
  int n = 0;
  for (; p < end && *p != 'e'; ++p) {
    if (*p != '.') digits[n++] = *p;
  }
  QUELMAR_CHECK(p < end && n >= 1 && n <= 17, "to_chars scientific layout");
  ++p;  // 'e'
  const bool negative_exponent = *p == '-';
  ++p;  // sign
  int exponent = 0;
  for (; p < end; ++p) exponent = exponent * 10 + (*p - '0');
  if (negative_exponent) exponent = -exponent;

  if (exponent >= -5 && exponent <= 15) {
    // No digit falls after the point: 100.0 arrives as digit 1 with exponent 2, so two zeros and
    // then ".0" follow.
    if (exponent >= n - 1) {
      std::memcpy(o, digits, n);
      o += n;
      for (int i = 0; i < exponent - n + 1; ++i) *o++ = '0';
      *o++ = '.';
      *o++ = '0';
    } else if (exponent >= 0) {
      // The point falls inside the digits: 123456.789 has exponent 5, so six digits go before it
      // and three after.
      std::memcpy(o, digits, exponent + 1);
      o += exponent + 1;
      *o++ = '.';
      std::memcpy(o, digits + exponent + 1, n - exponent - 1);
      o += n - exponent - 1;
    } else {
      *o++ = '0';
      *o++ = '.';
      // 0.000123 has exponent -4, which puts three zeros between the point and the first digit.
      for (int i = 0; i < -exponent - 1; ++i) *o++ = '0';
      std::memcpy(o, digits, n);
      o += n;
    }
  } else {
    *o++ = digits[0];
    if (n > 1) {
      *o++ = '.';
      std::memcpy(o, digits + 1, n - 1);
      o += n - 1;
    }
    *o++ = 'e';
    if (exponent < 0) {
      *o++ = '-';
    } else if (sign == ExponentSign::Always) {
      *o++ = '+';
    }
    o += format_u64(o, static_cast<std::uint64_t>(exponent < 0 ? -exponent : exponent));
  }
  return static_cast<std::size_t>(o - out);
}

}  // namespace dorvek::json
