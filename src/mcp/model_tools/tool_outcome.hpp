#pragma once

// What every MCP tool handler returns: a JSON object on success, or a message
// for the agent (the protocol layer turns it into a tool result with
// "isError" true, never into a JSON-RPC error).

#include <expected>
#include <string>

#include "src/json/value.hpp"

namespace dorvek::mcp {

using ToolOutcome = std::expected<json::JsonValue, std::string>;

inline ToolOutcome tool_failure(std::string message) { return std::unexpected(std::move(message)); }

}  // namespace dorvek::mcp
