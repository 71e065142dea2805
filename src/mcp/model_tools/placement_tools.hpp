#pragma once

// The placement tools: a ready-made parametric object (columns, beams,
// footings, furniture, MEP runs and terminals, reinforcement, welds,
// curtain members, terrain, trees) and a room found around a plan point,
// through the model's own placement operations. Points come in metres, as
// every MCP tool takes them; sizes too, and angles in degrees.

#include "src/json/value.hpp"
#include "src/mcp/model_tools/tool_outcome.hpp"
#include "src/model/model.hpp"

namespace dorvek::mcp {

// {"created_ids", "dirty", "object", "ok", "op"}: every element the
// placement added (a run's elbow and a beam system's beams included); the
// model's refusal, or the missing argument, as the tool error.
ToolOutcome mcp_tool_place_object(Model& model, const json::JsonValue& arguments);

// {"area_m2", "created_ids", "dirty", "ok", "op", "perimeter_m"}.
ToolOutcome mcp_tool_place_room(Model& model, const json::JsonValue& arguments);

}  // namespace dorvek::mcp
