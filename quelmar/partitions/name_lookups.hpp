#pragma once

// Small lookups shared by the native record readers: whether a font record
// names Arial, and, for an element category given by name, a value and two
// on/off properties that a view may override.

#include <cstdint>
#include <map>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <utility>

namespace quelmar {

// True when the bytes are "Arial" in any ASCII letter case.
bool is_arial_font_name(std::span<const std::uint8_t> name);

struct NamedOverrideTable {
  struct Ids {
    std::uint64_t primary_id = 0;
    std::uint64_t secondary_id = 0;
  };
  struct Defaults {
    std::uint8_t property_b = 0;
    std::uint8_t property_a = 0;
  };
  std::map<std::string, Ids, std::less<>> names;
  std::map<std::uint64_t, Defaults> defaults;  // by secondary_id
  // context id -> primary_id -> override word: bits 0-1 property B, bits
  // 2-3 property A; 1 on, 2 off, anything else keeps the default.
  std::map<std::uint64_t, std::map<std::uint64_t, std::uint64_t>> overrides;
  std::map<std::uint64_t, std::uint64_t> values;  // by primary_id
};

std::optional<std::uint64_t> lookup_named_value(const NamedOverrideTable& table,
                                                std::string_view name);

// (primary_id, flags): property A in the low byte, plus 256 when B is on.
std::optional<std::pair<std::uint64_t, std::uint16_t>> resolve_named_flags(
    const NamedOverrideTable& table, std::string_view name, std::uint64_t context_id);

}  // namespace quelmar
