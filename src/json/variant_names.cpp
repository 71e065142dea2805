/*
 * Finds a variant name in a table and returns its position as the index, with the same byte
 * comparison for bare strings and for the member key of the object form.
 */
#include "src/json/variant_names.hpp"

namespace dorvek::json {

std::optional<std::size_t> match_variant_name(std::string_view text,
                                              std::span<const std::string_view> names) {
  for (std::size_t i = 0; i < names.size(); ++i) {
    if (names[i] == text) return i;
  }
  return std::nullopt;
}

bool match_variant_name(JsonReader& r, std::string_view text,
                        std::span<const std::string_view> names, std::size_t& index) {
  const auto found = match_variant_name(text, names);
  if (!found) return r.fail_here(unknown_variant_message(text, names));
  index = *found;
  return true;
}

bool read_variant_key(JsonReader& r, std::span<const std::string_view> names, std::size_t& index) {
  const int c = r.peek();
  if (c < 0) return r.fail_syntax("EOF while parsing an object");
  // The opening brace is already consumed, so an empty object shows up here as its closing brace.
  if (c == '}') return r.fail_syntax("expected value");
  if (c != '"') return r.fail_syntax("key must be a string");
  std::string_view key;
  return r.read_key(key) && match_variant_name(r, key, names, index);
}

bool read_enum_value(JsonReader& r, std::span<const std::string_view> names, std::size_t& index) {
  // A mask of 0 marks no variant as carrying content, so the callback is not reached.
  return read_enum_value(r, names, 0, {}, index, [](std::size_t, JsonReader&) { return true; });
}

}  // namespace dorvek::json
