/*
 * Checks a working-level list against the limits in the header and picks the working levels out of
 * a model's list. The check stops at the first broken rule and reports only pass or fail, not
 * which level was at fault.
 */
#include "src/model/records/level.hpp"

#include <cmath>
#include <unordered_set>

#include "src/i18n/unicode_text.hpp"

namespace dorvek {
namespace {

bool has_control_character(std::string_view text) {
  std::size_t pos = 0;
  while (pos < text.size()) {
    const auto cp = decode_utf8(text, pos);
    if (!cp) return true;  // not text at all; the JSON reader never lets one through
    if (*cp < 0x20 || (*cp >= 0x7F && *cp <= 0x9F)) return true;
  }
  return false;
}

bool is_valid_level_name(std::string_view name) {
  return name.size() <= kMaxLevelNameBytes && !trim_unicode_whitespace(name).empty() &&
         !has_control_character(name);
}

}  // namespace

bool check_working_levels(std::span<const Level> levels) {
  if (levels.size() > kMaxWorkingLevels) return false;
  std::unordered_set<std::int64_t> seen;
  seen.reserve(levels.size());
  for (const Level& level : levels) {
    // insert() gives false in second for an id already seen, so one lookup both tests and records
    // it.
    if (level.id > kHighestWorkingLevelId || !seen.insert(level.id).second) return false;
    if (!is_valid_level_name(level.name) || !std::isfinite(level.elevation)) return false;
  }
  return true;
}

std::vector<Level> working_levels_of(std::span<const Level> levels) {
  std::vector<Level> out;
  for (const Level& level : levels) {
    // Wider than the check above: an id of -7 is taken here, yet check_working_levels refuses it.
    if (level.id < 0) out.push_back(level);
  }
  return out;
}

}  // namespace dorvek
