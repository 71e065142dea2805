#pragma once

// Checks tool-call arguments against a tool's input schema. The schemas are
// the editor's own, so exactly the JSON Schema subset they use is understood
// and any other keyword is refused. A refusal is one English message that
// starts with the path of the offending value.

#include <cstdint>
#include <expected>
#include <string>
#include <string_view>

#include "src/json/value.hpp"

namespace dorvek::mcp {

using ValidationResult = std::expected<void, std::string>;

// `path` names the value ("arguments" for a tool call). Neither input changes.
ValidationResult validate_tool_arguments(const json::JsonValue& schema,
                                         const json::JsonValue& value, std::string_view path);

// "oneOf" (exactly_one) and "anyOf": `alternatives` is the keyword's array.
ValidationResult validate_alternatives(const json::JsonArray& alternatives,
                                       const json::JsonValue& value, std::string_view path,
                                       bool exactly_one);

// "null", "boolean", "object", "array", "number", "string", "integer" (a
// number written without fraction or exponent); any other name matches nothing.
bool json_type_matches(std::string_view type_name, const json::JsonValue& value);

// A bound is used only when it is a non-negative integer; null means absent.
ValidationResult check_count_bounds(std::string_view path, std::uint64_t count,
                                    const json::JsonValue* minimum, const json::JsonValue* maximum,
                                    std::string_view unit);

// The first n Unicode scalar values of a UTF-8 text (all of it when shorter).
std::string truncate_chars(std::string_view text, std::size_t n);

// "path.key" for a short ASCII identifier key, else path["key"] with the key
// cut to 80 characters and written as a JSON string.
std::string member_path(std::string_view path, std::string_view key);

}  // namespace dorvek::mcp
