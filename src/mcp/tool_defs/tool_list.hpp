#pragma once

// The two tool catalogues: 47 tools in an editor window (live), 19 without
// one. The headless list is the live order with the tools that need a
// window left out; an entry both hold is the same in both.

#include <string_view>

#include "src/json/tool_definition.hpp"
#include "src/json/value.hpp"

namespace dorvek::mcp {

// A newly built catalogue of the mode.
json::JsonArray list_tools(bool live);

// False for the six view tools that only a window can carry out; true for
// every other entry, also one without a string "name".
bool is_headless_tool(const json::ToolDefinition& entry);

}  // namespace dorvek::mcp
