#pragma once

// What the DXF and SVG writers share to write a view's many thousand lines
// at the speed of copying bytes: numbers with three decimals without the
// general formatting path, and items written in blocks on the thread pool
// straight into the file's one buffer. Each block is walked twice with the
// same code, once with a TextCounter to learn its exact length and once with
// a TextWriter at its place, so no block is copied and no page is touched
// twice.

#include <bit>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <functional>
#include <string>
#include <string_view>

namespace dorvek {

namespace fixed3_detail {

// The value times 1000 truncated after adding a half is the exact decimal's
// rounding unless the product lies within its rounding error of a half;
// those, and values too large for the whole number, go the long way
// through to_chars (`exact` false).
struct Thousandths {
  bool exact = false;
  bool negative = false;
  std::uint64_t value = 0;
};

inline Thousandths thousandths(double value) {
  const double scaled = value * 1000.0;
  const double size = scaled < 0 ? -scaled : scaled;
  if (!(size < 1e15)) return {};
  // Signed conversions: the unsigned ones take several instructions.
  const auto whole = static_cast<std::int64_t>(size + 0.5);
  const double off = size - static_cast<double>(whole);
  const double margin = size * 4e-16 + 1e-12;
  if (!(off < 0.5 - margin && off > -0.5 + margin)) return {};
  return {true, std::signbit(value), static_cast<std::uint64_t>(whole)};
}

std::size_t long_way_length(double value);
char* put_long_way(char* at, double value);

inline std::size_t decimal_digits(std::uint64_t n) {
  if (n < 10) return 1;
  if (n < 100) return 2;
  if (n < 1000) return 3;
  if (n < 10000) return 4;
  if (n < 100000) return 5;
  std::size_t digits = 6;
  for (n /= 1000000; n > 0; n /= 10) ++digits;
  return digits;
}

inline constexpr char kTwoDigits[] =
    "00010203040506070809101112131415161718192021222324252627282930313233343536373839"
    "40414243444546474849505152535455565758596061626364656667686970717273747576777879"
    "8081828384858687888990919293949596979899";

// n in exactly `digits` decimal digits ending at at + digits.
inline char* put_decimal(char* at, std::uint64_t n, std::size_t digits) {
  char* end = at + digits;
  char* p = end;
  for (; n >= 100; n /= 100) {
    p -= 2;
    std::memcpy(p, kTwoDigits + 2 * (n % 100), 2);
  }
  if (n >= 10) {
    std::memcpy(p - 2, kTwoDigits + 2 * n, 2);
  } else {
    p[-1] = static_cast<char>('0' + n);
  }
  return end;
}

}  // namespace fixed3_detail

// `value` with exactly three decimals, correctly rounded, as
// std::to_chars(fixed, 3) writes it; returns the new end. Writes at most
// fixed3_length(value) characters (a finite double needs at most 400). Both
// are inline: a view's file is mostly these numbers.
[[gnu::always_inline]] inline std::size_t fixed3_length(double value) {
  const fixed3_detail::Thousandths t = fixed3_detail::thousandths(value);
  if (!t.exact) return fixed3_detail::long_way_length(value);
  return (t.negative ? 1 : 0) + fixed3_detail::decimal_digits(t.value / 1000) + 4;
}

[[gnu::always_inline]] inline char* put_fixed3(char* at, double value) {
  const fixed3_detail::Thousandths t = fixed3_detail::thousandths(value);
  if (!t.exact) return fixed3_detail::put_long_way(at, value);
  if (t.negative) *at++ = '-';
  const std::uint64_t units = t.value / 1000;
  at = fixed3_detail::put_decimal(at, units, fixed3_detail::decimal_digits(units));
  const auto rest = static_cast<unsigned>(t.value % 1000);
  at[0] = '.';
  at[1] = static_cast<char>('0' + rest / 100);
  std::memcpy(at + 2, fixed3_detail::kTwoDigits + 2 * (rest % 100), 2);
  return at + 4;
}

// Upper-case hexadecimal without leading zeros.
char* put_hex(char* at, std::uint64_t value);
inline std::size_t hex_length(std::uint64_t value) {
  return value == 0 ? 1 : static_cast<std::size_t>((std::bit_width(value) + 3) / 4);
}

inline char* put_text(char* at, std::string_view text) {
  if (!text.empty()) std::memcpy(at, text.data(), text.size());
  return at + text.size();
}

struct TextCounter {
  std::size_t size = 0;
  void text(std::string_view t) { size += t.size(); }
  void fixed3(double v) { size += fixed3_length(v); }
  void hex(std::uint64_t v) { size += hex_length(v); }
};

struct TextWriter {
  char* at = nullptr;
  void text(std::string_view t) { at = put_text(at, t); }
  void fixed3(double v) { at = put_fixed3(at, v); }
  void hex(std::uint64_t v) { at = put_hex(at, v); }
};

// head, the items [0, count) in blocks of `block_size`, then tail, as one
// string. `walk(first, last, sink)` gives the text of the items of one block
// to `sink`, and must give the same text to a TextCounter and a TextWriter.
struct BlockWalk {
  std::function<void(std::size_t first, std::size_t last, TextCounter& sink)> count;
  std::function<void(std::size_t first, std::size_t last, TextWriter& sink)> write;
};
std::string write_in_blocks(std::string_view head, std::size_t count, std::size_t block_size,
                            const BlockWalk& walk, std::string_view tail);

}  // namespace dorvek
