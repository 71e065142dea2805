/*
 * Builds catalogue entries as JSON value trees, either member by member from arguments or by
 * parsing constant JSON text, and reads an entry's name back. Both text paths go through
 * parse_builtin_json, so bad text ends in a failed check and never reaches the caller as an error.
 */
#include "src/json/tool_definition.hpp"

#include <string>

#include "quelmar/base/check.hpp"
#include "src/json/document.hpp"
#include "src/json/tool_results.hpp"

namespace dorvek::json {

ToolDefinition tool_definition(std::string_view name, std::string_view description,
                               JsonValue properties, std::span<const std::string_view> required) {
  JsonObject schema;
  schema.insert("type", JsonValue("object"));
  schema.insert("properties", std::move(properties));
  schema.insert("required", json_array_from_str_list(required));
  schema.insert("additionalProperties", JsonValue(false));
  JsonObject entry;
  entry.insert("name", JsonValue(name));
  entry.insert("description", JsonValue(description));
  entry.insert("inputSchema", JsonValue(std::move(schema)));
  return JsonValue(std::move(entry));
}

JsonValue parse_builtin_json(std::string_view text) {
  auto parsed = parse_json_text(text);
  QUELMAR_CHECK(parsed.has_value(), "a built-in MCP tool definition does not parse");
  return std::move(*parsed);
}

JsonArray builtin_entries(std::string_view text) {
  JsonValue parsed = parse_builtin_json(text);
  // Points into `parsed`, so the array can be moved out without copying its entries; `parsed` is
  // dropped right after.
  JsonArray* entries = parsed.as_array();
  QUELMAR_CHECK(entries != nullptr, "a built-in MCP tool family is not an array");
  return std::move(*entries);
}

// The view refers to the string inside `entry`: it dangles once the entry is destroyed or its name
// replaced, so don't pass a temporary and keep the result.
std::string_view tool_name(const ToolDefinition& entry) {
  const JsonValue* name = entry.find("name");
  const std::string* text = name ? name->as_string() : nullptr;
  return text ? std::string_view(*text) : std::string_view();
}

}  // namespace dorvek::json
