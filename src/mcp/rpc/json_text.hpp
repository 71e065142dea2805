#pragma once

// Small JSON value helpers of the MCP layers: the compact text of a value and
// a total order that agrees with JSON equality (numbers of different written
// forms differ, 1 is not 1.0).

#include <string>
#include <string_view>

#include "src/json/value.hpp"

namespace dorvek::mcp {

// The compact JSON text (members in key order).
std::string compact_json(const json::JsonValue& value);

// The indented JSON text (two spaces per level, members in key order), as
// resource documents are sent.
std::string indented_json_text(const json::JsonValue& value);

// `text` as one JSON string literal, quotes and escapes included.
std::string json_string_literal(std::string_view text);

// Negative, zero or positive; zero exactly when the values are equal.
int compare_json(const json::JsonValue& a, const json::JsonValue& b);

struct JsonLess {
  bool operator()(const json::JsonValue& a, const json::JsonValue& b) const {
    return compare_json(a, b) < 0;
  }
};

}  // namespace dorvek::mcp
