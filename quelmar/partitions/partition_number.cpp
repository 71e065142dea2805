/*
 * Strips the fixed prefix and an optional plus sign, then accepts the rest only if it parses as
 * one whole number.
 */
#include "quelmar/partitions/partition_number.hpp"

#include <charconv>

namespace quelmar {

std::optional<std::int64_t> partition_number_of(std::string_view stream_name) {
  constexpr std::string_view kPrefix = "Partitions/";
  if (!stream_name.starts_with(kPrefix)) return std::nullopt;
  std::string_view digits = stream_name.substr(kPrefix.size());
  // from_chars takes a minus sign but not a plus sign.
  if (digits.starts_with('+')) {
    digits.remove_prefix(1);
    // Without this, "+-5" would lose its plus sign and be read as -5.
    if (digits.starts_with('-')) return std::nullopt;
  }
  if (digits.empty() || digits == "-") return std::nullopt;
  std::int64_t value = 0;
  const auto [end, error] = std::from_chars(digits.data(), digits.data() + digits.size(), value);
  // Parsing stops at the first other character, so "12a" leaves end short and is refused.
  if (error != std::errc() || end != digits.data() + digits.size()) return std::nullopt;
  return value;
}

}  // namespace quelmar
