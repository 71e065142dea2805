#pragma once

// The tools that run the same way on whichever model is open: the headless
// session's own model or the model of an editor window. Both dispatchers
// look a name up here first, so an agent meets one behaviour (and one set of
// refusals) with and without a window.

#include <optional>
#include <string>
#include <string_view>

#include "src/json/value.hpp"
#include "src/mcp/model_tools/tool_outcome.hpp"
#include "src/model/model.hpp"

namespace dorvek::mcp {

// The outcome of `name` on `model` (null when no model is open: the tool's
// no-model refusal), or none when `name` is not one of these tools. The
// session tools (status, opening, a new project, saving) are the callers'.
std::optional<ToolOutcome> call_model_tool(Model* model, std::string_view name,
                                           const json::JsonValue& arguments);

// What a tool whose subsystem has not landed answers: the agent can tell
// the tool exists but cannot run in this build yet.
ToolOutcome tool_not_available(std::string_view tool);

// The translated "Нет открытой модели.".
std::string no_open_model_text();

}  // namespace dorvek::mcp
