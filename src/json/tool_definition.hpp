#pragma once

// One catalogue entry of an MCP tool: a JSON object with "name",
// "description", "inputSchema" and, on a few tools, "annotations". Objects
// are ordered maps, so a written entry lists its members by key whatever the
// order of building. The families of entries are written as JSON text next
// to their builders (easier to check against what agents receive than nested
// constructor calls); a text that does not parse is a defect of the build.
// Here rather than with the MCP server, so that each subsystem builds the
// entries of its own tools without depending on the server.

#include <span>
#include <string_view>

#include "src/json/value.hpp"

namespace dorvek::json {

using ToolDefinition = JsonValue;

// {name, description, inputSchema: {type "object", properties, required (the
// names in order, an empty array when none), additionalProperties false}}.
ToolDefinition tool_definition(std::string_view name, std::string_view description,
                               JsonValue properties, std::span<const std::string_view> required);

// The parsed JSON text of a built-in definition family; aborts when the text
// does not parse (it is a constant of the program).
JsonValue parse_builtin_json(std::string_view text);

// The entries of a parsed family, in order.
JsonArray builtin_entries(std::string_view text);

// The "name" of an entry, empty when missing or not a string.
std::string_view tool_name(const ToolDefinition& entry);

}  // namespace dorvek::json
