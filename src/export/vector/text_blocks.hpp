#pragma once

// What the DXF and SVG writers share to write a view's many thousand lines
// at the speed of copying bytes: numbers with three decimals without the
// general formatting path, and items written in blocks on the thread pool,
// then joined in order into the file's one buffer.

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

// The decimal digits of n, two at a time, backwards from `end`.
template <typename Unsigned>
void put_digits_before(char* end, Unsigned n) {
  for (; n >= 100; n /= 100) {
    end -= 2;
    std::memcpy(end, kTwoDigits + 2 * (n % 100), 2);
  }
  if (n >= 10) {
    std::memcpy(end - 2, kTwoDigits + 2 * n, 2);
  } else {
    end[-1] = static_cast<char>('0' + n);
  }
}

// n in exactly `digits` decimal digits ending at at + digits; page
// coordinates take the 32-bit steps, which are cheaper.
inline char* put_decimal(char* at, std::uint64_t n, std::size_t digits) {
  if (n <= 0xffffffffu) {
    put_digits_before(at + digits, static_cast<std::uint32_t>(n));
  } else {
    put_digits_before(at + digits, n);
  }
  return at + digits;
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

// Writes at a place known to have room.
struct TextWriter {
  char* at = nullptr;
  void item() {}
  void text(std::string_view t) { at = put_text(at, t); }
  void fixed3(double v) { at = put_fixed3(at, v); }
  void hex(std::uint64_t v) { at = put_hex(at, v); }
};

// Writes the items of one block into a buffer that grows as needed; the
// walk calls item() before each item, which makes room for one item of up
// to kItemRoom characters (four numbers of the longest form and their words).
class BlockWriter {
 public:
  static constexpr std::size_t kItemRoom = 2048;
  explicit BlockWriter(std::string& buffer);
  ~BlockWriter();  // leaves the buffer holding what was written
  BlockWriter(const BlockWriter&) = delete;
  BlockWriter& operator=(const BlockWriter&) = delete;

  void item() {
    if (static_cast<std::size_t>(end_ - at_) < kItemRoom) grow();
  }
  void text(std::string_view t) { at_ = put_text(at_, t); }
  // A literal's length is known here, so its copy needs no call.
  template <std::size_t N>
  void text(const char (&t)[N]) {
    std::memcpy(at_, t, N - 1);
    at_ += N - 1;
  }
  void fixed3(double v) { at_ = put_fixed3(at_, v); }
  void hex(std::uint64_t v) { at_ = put_hex(at_, v); }

 private:
  void grow();
  std::string& buffer_;
  char* at_ = nullptr;
  char* end_ = nullptr;
};

// head, the items [0, count) in blocks of `block_size`, then tail, as one
// string. `write(first, last, writer)` writes the items of one block; the
// blocks run on the thread pool into buffers kept between files (fresh
// memory costs a page fault every 4 KiB, more than writing the text), and
// are then copied in order into the file's one buffer.
std::string write_in_blocks(
    std::string_view head, std::size_t count, std::size_t block_size,
    const std::function<void(std::size_t first, std::size_t last, BlockWriter& writer)>& write,
    std::string_view tail);

}  // namespace dorvek
