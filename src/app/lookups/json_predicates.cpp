/*
 * Scans the list once and stops at the first value whose count is missing, not unsigned or not
 * zero.
 */
#include "src/app/lookups/json_predicates.hpp"

namespace dorvek {

bool all_counts_zero(std::span<const json::JsonValue> values) {
  for (const json::JsonValue& value : values) {
    const json::JsonValue* count = value.find("count");
    if (!count) return false;
    const std::uint64_t* n = count->as_u64();
    if (!n || *n != 0) return false;
  }
  return true;
}

}  // namespace dorvek
