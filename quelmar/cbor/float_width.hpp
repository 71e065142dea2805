#pragma once

// The exact-width rule for floats: a value is written in the narrowest IEEE
// 754 form (half, single, double) that widens back to the same 64 bits, so
// 0.5 takes 3 bytes and 0.1 takes 9, and every reader gets the value it was
// given back bit for bit (signed zeros and NaN payloads included).

#include <bit>
#include <cmath>
#include <cstdint>
#include <optional>

namespace quelmar::cbor {

inline double half_to_double(std::uint16_t half) {
  const bool negative = (half & 0x8000u) != 0;
  const unsigned exponent = (half >> 10) & 0x1Fu;
  const std::uint64_t mantissa = half & 0x3FFu;
  if (exponent == 0x1F) {
    // Infinity or NaN: keep the payload in the top mantissa bits as widening does.
    const std::uint64_t bits = (static_cast<std::uint64_t>(negative) << 63) |
                               (std::uint64_t{0x7FF} << 52) | (mantissa << 42);
    return std::bit_cast<double>(bits);
  }
  const double magnitude =
      exponent == 0 ? std::ldexp(static_cast<double>(mantissa), -24)
                    : std::ldexp(static_cast<double>(mantissa + 1024), int(exponent) - 25);
  return negative ? -magnitude : magnitude;
}

// The half-precision bits of `value` when they widen back to exactly it.
inline std::optional<std::uint16_t> exact_half(double value) {
  const auto bits = std::bit_cast<std::uint64_t>(value);
  const auto sign = static_cast<std::uint16_t>((bits >> 48) & 0x8000u);
  const int biased = static_cast<int>((bits >> 52) & 0x7FF);
  const std::uint64_t mantissa = bits & ((std::uint64_t{1} << 52) - 1);
  std::uint16_t candidate = 0;
  if (biased == 0x7FF) {
    candidate = static_cast<std::uint16_t>(sign | 0x7C00u | (mantissa >> 42));
  } else if (biased == 0) {
    if (mantissa != 0) return std::nullopt;  // double subnormals are far below half range
    candidate = sign;
  } else {
    const int exponent = biased - 1023;
    if (exponent > 15 || exponent < -24) return std::nullopt;
    if (exponent >= -14) {
      candidate = static_cast<std::uint16_t>(sign | ((exponent + 15) << 10) | (mantissa >> 42));
    } else {
      const std::uint64_t significand = mantissa | (std::uint64_t{1} << 52);
      candidate = static_cast<std::uint16_t>(sign | (significand >> (28 - exponent)));
    }
  }
  if (std::bit_cast<std::uint64_t>(half_to_double(candidate)) != bits) return std::nullopt;
  return candidate;
}

// The single-precision form of `value` when it widens back to exactly it.
inline std::optional<float> exact_single(double value) {
  const auto single = static_cast<float>(value);
  if (std::bit_cast<std::uint64_t>(static_cast<double>(single)) !=
      std::bit_cast<std::uint64_t>(value))
    return std::nullopt;
  return single;
}

}  // namespace quelmar::cbor
