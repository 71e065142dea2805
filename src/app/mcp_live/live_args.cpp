/*
 * Reads single members out of a tool call's JSON arguments, giving the value or an error text that
 * names the key, and filters JSON lists in place by status.
 */
#include "src/app/mcp_live/live_args.hpp"

#include <algorithm>

#include "src/i18n/unicode_text.hpp"

namespace dorvek::mcp {

using json::JsonValue;

std::expected<std::uint64_t, std::string> require_u64_arg(const JsonValue& arguments,
                                                          std::string_view key) {
  const JsonValue* value = arguments.find(key);
  // A missing key and a wrong type share one error; -1, 1.0 and "1" are refused, not converted.
  if (value && value->as_u64()) return *value->as_u64();
  return std::unexpected("Expected an unsigned integer for " + std::string(key) + ".");
}

std::expected<std::string, std::string> require_text_arg(const JsonValue& arguments,
                                                         std::string_view key) {
  const JsonValue* value = arguments.find(key);
  // Trimming serves the test alone: " a " comes back with its spaces, "  " is refused.
  if (value && value->as_string() && !trim_unicode_whitespace(*value->as_string()).empty()) {
    return *value->as_string();
  }
  return std::unexpected("Expected a nonempty string for " + std::string(key) + ".");
}

void retain_by_status(std::vector<JsonValue>& items, std::string_view status) {
  const auto kept = std::remove_if(items.begin(), items.end(), [&](const JsonValue& item) {
    const JsonValue* own = item.find("status");
    // The null checks must come first; a missing or non-string status drops the item.
    return !own || !own->as_string() || *own->as_string() != status;
  });
  // remove_if only shifts the kept items forward, so the leftover tail is cut here.
  items.erase(kept, items.end());
}

}  // namespace dorvek::mcp
