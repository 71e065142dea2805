#pragma once

// The MCP tools that change elements: one parameter value, a batch of them
// applied all or nothing, and deletion (one by one, atomic, or tried on a
// copy). Every change goes through the model's own edit path, so it is
// journalled, undoable and written by the next save like an edit made in the
// window.

#include <map>
#include <set>
#include <span>

#include "src/json/value.hpp"
#include "src/mcp/model_tools/tool_outcome.hpp"
#include "src/model/model.hpp"

namespace dorvek::mcp {

// {"dirty", "id", "ok", "param"}. Refuses, before the model is asked, an id
// that names nothing the document or the editor knows and a parameter that
// is read-only.
ToolOutcome set_element_parameter(Model& model, const json::JsonValue& arguments);

// 1 to 256 edits on a copy that replaces the model only when all succeed,
// undone as one step: {"applied", "errors": [], "model_revision", "ok"}.
ToolOutcome mcp_tool_batch_set_params(Model& model, const json::JsonValue& arguments);

// {"atomic", "deleted", "dirty", "dry_run", "failures", "ok", "skipped",
// "would_delete"}; only malformed arguments fail the call.
ToolOutcome mcp_tool_delete_elements(Model& model, const json::JsonValue& arguments);

// Whether the parameter is shown without an editor: a definition marked
// read-only, or one of Revit's computed or derived values.
bool parameter_is_read_only(const Model& model, std::int64_t param);

}  // namespace dorvek::mcp
