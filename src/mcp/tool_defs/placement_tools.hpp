#pragma once

// The placement tools of both catalogues (a parametric object, a room at a
// point) and the window's tagging tool, which needs the plan's tags.

#include "src/json/value.hpp"

namespace dorvek::mcp {

json::JsonArray placement_tool_definitions();
json::JsonArray tagging_tool_definitions();

}  // namespace dorvek::mcp
