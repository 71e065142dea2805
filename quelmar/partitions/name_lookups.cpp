/*
 * Compares font names byte by byte and resolves names through the table's maps: a name gives two
 * ids, of which the primary one leads to values and override words and the secondary one to
 * defaults. The table is only read, and a name or entry that is not found gives an empty result,
 * except for an override, whose absence leaves the defaults in force.
 */
#include "quelmar/partitions/name_lookups.hpp"

namespace quelmar {

bool is_arial_font_name(std::span<const std::uint8_t> name) {
  constexpr std::string_view arial = "arial";
  if (name.size() != arial.size()) return false;
  for (std::size_t i = 0; i < arial.size(); ++i) {
    std::uint8_t c = name[i];
    if (c >= 'A' && c <= 'Z') c = static_cast<std::uint8_t>(c - 'A' + 'a');
    if (c != static_cast<std::uint8_t>(arial[i])) return false;
  }
  return true;
}

std::optional<std::uint64_t> lookup_named_value(const NamedOverrideTable& table,
                                                std::string_view name) {
  const auto ids = table.names.find(name);
  if (ids == table.names.end()) return std::nullopt;
  const auto value = table.values.find(ids->second.primary_id);
  if (value == table.values.end()) return std::nullopt;
  return value->second;
}

std::optional<std::pair<std::uint64_t, std::uint16_t>> resolve_named_flags(
    const NamedOverrideTable& table, std::string_view name, std::uint64_t context_id) {
  const auto ids = table.names.find(name);
  if (ids == table.names.end()) return std::nullopt;
  const auto defaults = table.defaults.find(ids->second.secondary_id);
  if (defaults == table.defaults.end()) return std::nullopt;
  // Zero doubles as "no override": both fields then read 0, which selects the defaults.
  std::uint64_t word = 0;
  if (const auto ctx = table.overrides.find(context_id); ctx != table.overrides.end()) {
    if (const auto it = ctx->second.find(ids->second.primary_id); it != ctx->second.end()) {
      word = it->second;
    }
  }
  const std::uint64_t a_field = (word >> 2) & 3;
  const std::uint64_t b_field = word & 3;
  // Word 0b0110 gives a_field 1 and b_field 2, so A is 1, B is off and the flags are 1. A's
  // default is passed on as stored, while B's counts as on only when it equals 1.
  const std::uint8_t a = a_field == 1 ? 1 : a_field == 2 ? 0 : defaults->second.property_a;
  const bool b = b_field == 1 ? true : b_field == 2 ? false : defaults->second.property_b == 1;
  return std::pair{ids->second.primary_id, static_cast<std::uint16_t>(a + (b ? 256 : 0))};
}

}  // namespace quelmar
