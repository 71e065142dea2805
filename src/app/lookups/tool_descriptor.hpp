#pragma once

// The descriptor of an MCP tool as the linked-model tools list it.

#include <span>
#include <string>
#include <string_view>

#include "src/json/value.hpp"

namespace dorvek {

// {"name", "description", "inputSchema": {"type": "object", "properties",
// "required", "additionalProperties": false}}.
json::JsonValue tool_descriptor_json(std::string_view name, std::string_view description,
                                     json::JsonObject properties,
                                     std::span<const std::string_view> required);

}  // namespace dorvek
