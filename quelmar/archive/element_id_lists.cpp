/*
 * Filters archive values into plain ids in one pass, keeping order and repeated ids.
 */
#include "quelmar/archive/element_id_lists.hpp"

#include <algorithm>

namespace quelmar {

std::vector<std::int64_t> collect_element_ids_except(
    std::span<const ArchiveValue> values, std::int64_t excluded, bool skip_paired,
    std::span<const std::pair<std::int64_t, std::int64_t>> pairs) {
  std::vector<std::int64_t> ids;
  for (const ArchiveValue& value : values) {
    const std::optional<std::int64_t> id = element_id_of_value(value);
    // Ends the list rather than skipping the value, so ids stored after it are never returned.
    if (!id) break;
    if (*id == excluded) continue;
    if (skip_paired && std::ranges::any_of(pairs, [&](const auto& p) { return p.first == *id; })) {
      continue;
    }
    ids.push_back(*id);
  }
  return ids;
}

}  // namespace quelmar
