/*
 * Turns header text into a count with std::from_chars, accepting it only if the number fits and
 * the whole text is consumed.
 */
#include "src/point_cloud/import/header_count.hpp"

#include <charconv>

namespace dorvek {

std::optional<std::uint64_t> read_header_count(std::string_view s) {
  // from_chars takes no plus sign, so one is removed here; "++5" still fails.
  if (!s.empty() && s[0] == '+') s.remove_prefix(1);
  std::uint64_t v = 0;
  const auto [end, ec] = std::from_chars(s.data(), s.data() + s.size(), v);
  if (s.empty() || ec != std::errc() || end != s.data() + s.size()) return std::nullopt;
  return v;
}

}  // namespace dorvek
