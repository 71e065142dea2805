#pragma once

// The MCP catalogue entry of arc wall creation. Its argument schemas are
// also those of the "create_arc_wall" edit that a review issue proposes, so
// the two read the same six properties.

#include "src/json/tool_definition.hpp"
#include "src/json/value.hpp"

namespace dorvek {

// start_m, through_m, end_m, height_m, width_m, level_index.
json::JsonValue arc_wall_properties_schema();
// dorvek_create_arc_wall.
json::ToolDefinition arc_wall_tool_definition();

}  // namespace dorvek
