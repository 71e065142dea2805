#pragma once

// Numbers as the clash exports write them: fixed point with a set number of
// decimals, "." as the separator, correctly rounded from the binary value,
// a "-" on negative values (negative zero included). Appended in place:
// the exports write thousands of them per document.

#include <array>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <span>
#include <string>
#include <string_view>

namespace dorvek {

void append_fixed(std::string& out, double value, int decimals);
void append_integer(std::string& out, std::int64_t value);

// The same text as `append_fixed`, written at the end of `buffer` when the
// value is small enough for the quick way (below 2^31 in units of the last
// decimal, up to nine decimals) and not next to a halfway point: a view of
// it, or an empty view when only `append_fixed` writes it. Inline, so that
// a call with a constant number of decimals is written for that number.
constexpr std::size_t kShortFixedBytes = 32;
inline std::string_view write_fixed_short(std::span<char, kShortFixedBytes> buffer, double value,
                                          int decimals);

namespace fixed_text_detail {

inline constexpr std::array<double, 10> kPowersOfTen = {1e0, 1e1, 1e2, 1e3, 1e4,
                                                        1e5, 1e6, 1e7, 1e8, 1e9};
// Below this the scaled value carries at least 20 bits after the point, so
// the product's rounding error (half a unit in its last place) is far inside
// the margin kept around the halfway point.
inline constexpr double kFastLimit = 2147483648.0;  // 2^31
inline constexpr double kTieMargin = 1e-4;
inline constexpr char kDigitPairs[] =
    "00010203040506070809101112131415161718192021222324252627282930313233343536373839"
    "40414243444546474849505152535455565758596061626364656667686970717273747576777879"
    "8081828384858687888990919293949596979899";

}  // namespace fixed_text_detail

inline std::string_view write_fixed_short(std::span<char, kShortFixedBytes> buffer, double value,
                                          int decimals) {
  using namespace fixed_text_detail;
  // The exact conversion spent most of an export in its big-number
  // arithmetic. Scaling by a power of ten gives the same digits whenever the
  // scaled value is not within the product's error of a halfway point,
  // which leaves only near-ties (and large or odd values) to the exact path.
  if (decimals < 0 || decimals >= static_cast<int>(kPowersOfTen.size())) return {};
  const double magnitude = std::abs(value) * kPowersOfTen[static_cast<std::size_t>(decimals)];
  if (!(magnitude < kFastLimit)) return {};
  // Below 2^31 and not negative: the conversion truncates, as floor would.
  auto units = static_cast<std::uint64_t>(magnitude);
  const double fraction = magnitude - static_cast<double>(units);
  if (std::abs(fraction - 0.5) < kTieMargin) return {};
  if (fraction > 0.5) ++units;
  // Digits from the last, padded so that at least one stands before the
  // point: at most 10 + 1 + 9 + a sign, inside the 32 bytes.
  char* const end = buffer.data() + buffer.size();
  char* at = end;
  const auto put_pair = [&](std::uint64_t pair) {
    at -= 2;
    std::memcpy(at, kDigitPairs + 2 * pair, 2);
  };
  int left = decimals;
  for (; left >= 2; left -= 2) {
    put_pair(units % 100);
    units /= 100;
  }
  if (left == 1) {
    *--at = static_cast<char>('0' + units % 10);
    units /= 10;
  }
  if (decimals > 0) *--at = '.';
  for (; units >= 100; units /= 100) put_pair(units % 100);
  if (units >= 10) {
    put_pair(units);
  } else {
    *--at = static_cast<char>('0' + units);
  }
  if (std::signbit(value)) *--at = '-';
  return {at, end};
}

}  // namespace dorvek
