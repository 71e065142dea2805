#pragma once

// dorvek_export_wall_join_graph: the Dynamo graph that restores the joins of
// the given walls, written to a new .dyn file beside the saved Revit 2023
// copy it was made for. The model and its file are only read.

#include "src/json/value.hpp"
#include "src/mcp/model_tools/tool_outcome.hpp"
#include "src/model/model.hpp"

namespace dorvek::mcp {

// {"format": "dyn", "instructions", "ok": true, "output_path", "pairs",
// "revit_version": 2023}, or the first refusal: of the arguments (English),
// then of the graph (translated).
ToolOutcome mcp_tool_export_wall_join_graph(const Model& model, const json::JsonValue& arguments);

}  // namespace dorvek::mcp
