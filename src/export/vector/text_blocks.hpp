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
  const auto whole = static_cast<std::uint64_t>(size + 0.5);
  const double off = size - static_cast<double>(whole);
  const double margin = size * 4e-16 + 1e-12;
  if (!(off < 0.5 - margin && off > -0.5 + margin)) return {};
  return {true, std::signbit(value), whole};
}

std::size_t long_way_length(double value);
char* put_long_way(char* at, double value);

inline std::size_t decimal_digits(std::uint64_t n) {
  std::size_t digits = 1;
  for (; n >= 10; n /= 10) ++digits;
  return digits;
}

}  // namespace fixed3_detail

// `value` with exactly three decimals, correctly rounded, as
// std::to_chars(fixed, 3) writes it; returns the new end. Writes at most
// fixed3_length(value) characters (a finite double needs at most 400). Both
// are inline: a view's file is mostly these numbers.
inline std::size_t fixed3_length(double value) {
  const fixed3_detail::Thousandths t = fixed3_detail::thousandths(value);
  if (!t.exact) return fixed3_detail::long_way_length(value);
  return (t.negative ? 1 : 0) + fixed3_detail::decimal_digits(t.value / 1000) + 4;
}

inline char* put_fixed3(char* at, double value) {
  const fixed3_detail::Thousandths t = fixed3_detail::thousandths(value);
  if (!t.exact) return fixed3_detail::put_long_way(at, value);
  if (t.negative) *at++ = '-';
  std::uint64_t units = t.value / 1000;
  const std::size_t digits = fixed3_detail::decimal_digits(units);
  for (std::size_t i = digits; i-- > 0; units /= 10) at[i] = static_cast<char>('0' + units % 10);
  at += digits;
  const auto rest = static_cast<unsigned>(t.value % 1000);
  at[0] = '.';
  at[1] = static_cast<char>('0' + rest / 100);
  at[2] = static_cast<char>('0' + rest / 10 % 10);
  at[3] = static_cast<char>('0' + rest % 10);
  return at + 4;
}

// Upper-case hexadecimal without leading zeros.
char* put_hex(char* at, std::uint64_t value);
inline std::size_t hex_length(std::uint64_t value) {
  return value == 0 ? 1 : static_cast<std::size_t>((std::bit_width(value) + 3) / 4);
}

inline char* put_text(char* at, std::string_view text) {
  std::memcpy(at, text.data(), text.size());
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
