#pragma once

// Number texts of the JSON writer and of the reader's messages. Both work in a
// caller's fixed scratch area and never allocate: the writer formats every
// number of every stored record, and the editor-state fingerprint runs them all
// twice per MCP preflight.

#include <cstddef>
#include <cstdint>

namespace dorvek::json {

// Longest text of a finite double in either layout ("-1.7976931348623157e+308"
// and "-0.00001234567890123456" are 24 bytes) and of a 64-bit integer.
inline constexpr std::size_t kMaxDoubleText = 24;
inline constexpr std::size_t kMaxIntegerText = 20;

enum class ExponentSign : std::uint8_t {
  Always,        // 1e+16, 1e-6: the stored texts
  NegativeOnly,  // 1e16, 1e-6: how the reader's messages show a number it met
};

// The shortest digits that read back as exactly `value` (the nearest of them on
// a tie), in plain notation for decimal exponents -5 to 15 and with a mantissa
// and exponent otherwise; integral values keep ".0". `value` must be finite.
// Writes at most kMaxDoubleText bytes to `out` and returns the count.
std::size_t format_double(char* out, double value, ExponentSign sign = ExponentSign::Always);

// Plain decimal, at most kMaxIntegerText bytes; returns the count.
std::size_t format_u64(char* out, std::uint64_t value);
std::size_t format_i64(char* out, std::int64_t value);

}  // namespace dorvek::json
