#pragma once

// dorvek_create_arc_wall: one arc wall through three plan points in metres,
// by the model's own arc wall creation, in both MCP backends.

#include "src/json/value.hpp"
#include "src/mcp/model_tools/tool_outcome.hpp"
#include "src/model/model.hpp"

namespace dorvek::mcp {

// {"created_ids", "dirty", "ok", "op"}; the reading's or the model's
// refusal as the tool error.
ToolOutcome parse_arc_wall_request(Model& model, const json::JsonValue& arguments);

}  // namespace dorvek::mcp
