#pragma once

// Numbers written in HTTP heads and environment variables.

#include <cstdint>
#include <optional>
#include <string_view>

namespace dorvek::mcp {

// Decimal digits with an optional leading "+", at most 65535; nothing else
// (no sign "-", no blanks, not empty).
std::optional<std::uint16_t> parse_u16_decimal(std::string_view text);

// Decimal digits with an optional leading "+", within 64 bits.
std::optional<std::uint64_t> parse_u64_decimal(std::string_view text);

// Hexadecimal digits of either case with an optional leading "+", within 64 bits.
std::optional<std::uint64_t> parse_u64_hex(std::string_view text);

}  // namespace dorvek::mcp
