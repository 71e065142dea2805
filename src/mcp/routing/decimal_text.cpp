/*
 * Parses unsigned numbers with one digit loop that is shared by the three public functions, which
 * differ only in base and upper limit.
 */
#include "src/mcp/routing/decimal_text.hpp"

#include <limits>

namespace dorvek::mcp {
namespace {
std::optional<std::uint64_t> parse_digits(std::string_view text, unsigned base) {
  // At most one "+" is dropped and emptiness is tested afterwards, so "+" alone and "++1" are both
  // refused.
  if (!text.empty() && text.front() == '+') text.remove_prefix(1);
  if (text.empty()) return std::nullopt;
  std::uint64_t value = 0;
  for (char c : text) {
    unsigned digit = 0;
    if (c >= '0' && c <= '9') {
      digit = static_cast<unsigned>(c - '0');
    } else if (base == 16 && c >= 'a' && c <= 'f') {
      digit = static_cast<unsigned>(c - 'a' + 10);
    } else if (base == 16 && c >= 'A' && c <= 'F') {
      digit = static_cast<unsigned>(c - 'A' + 10);
    } else {
      return std::nullopt;
    }
    // Tested before multiplying, because unsigned overflow would wrap silently. In base 10,
    // 1844674407370955161 may still take the digit 5 but not 6.
    if (value > (std::numeric_limits<std::uint64_t>::max() - digit) / base) return std::nullopt;
    value = value * base + digit;
  }
  return value;
}
}  // namespace

std::optional<std::uint16_t> parse_u16_decimal(std::string_view text) {
  auto value = parse_digits(text, 10);
  // Without this limit the cast would turn 65536 into 0.
  if (!value || *value > 65535) return std::nullopt;
  return static_cast<std::uint16_t>(*value);
}

std::optional<std::uint64_t> parse_u64_decimal(std::string_view text) {
  return parse_digits(text, 10);
}

std::optional<std::uint64_t> parse_u64_hex(std::string_view text) { return parse_digits(text, 16); }

}  // namespace dorvek::mcp
