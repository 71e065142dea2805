/*
 * Reads the elevation typed into the add row as millimetres and derives the name and elevation
 * offered next; nothing is kept between calls.
 */
#include "src/app/dialogs/level_entry.hpp"

#include <charconv>
#include <cmath>

#include <fmt/format.h>

#include "src/i18n/tr.hpp"
#include "src/i18n/unicode_text.hpp"

namespace dorvek {

std::optional<double> parse_level_elevation_mm(std::string_view typed) {
  std::string text(trim_unicode_whitespace(typed));
  for (char& c : text)
    if (c == ',') c = '.';
  if (text.empty()) return std::nullopt;
  // from_chars takes no leading plus; a user may type one.
  std::string_view digits = text;
  if (digits.front() == '+') {
    digits.remove_prefix(1);
    // from_chars takes a minus by itself, so without this check "+-5" would pass as -5.
    if (digits.empty() || digits.front() == '-') return std::nullopt;
  }
  double value = 0;
  const auto [end, error] = std::from_chars(digits.data(), digits.data() + digits.size(), value,
                                            std::chars_format::fixed);
  // "1e5" stops before the "e" and "1,2,3" after 1.2, so the end check rejects both; "inf" does
  // parse, hence the finite check.
  if (error != std::errc{} || end != digits.data() + digits.size() || !std::isfinite(value))
    return std::nullopt;
  return value;
}

std::string next_level_name(std::size_t level_count) {
  return tr_format("Этаж {0}", level_count + 1);
}

std::string next_level_elevation(double created_mm) {
  return fmt::format("{:.0f}", created_mm + 3300.0);
}

}  // namespace dorvek
