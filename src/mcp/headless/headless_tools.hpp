#pragma once

// The tools of a session without a window. The session keeps at most one
// model, opened or created by its own tools; every other tool works on that
// model through the handlers the live bridge shares.

#include <string_view>

#include "src/json/value.hpp"
#include "src/mcp/model_tools/tool_outcome.hpp"
#include "src/mcp/rpc/headless_session.hpp"
#include "src/model/model.hpp"

namespace dorvek::mcp {

// The session's model, or null before the first successful open or create.
Model* session_model(HeadlessSession& session);
const Model* session_model(const HeadlessSession& session);
void set_session_model(HeadlessSession& session, Model model);

// Runs the named tool on the session; the arguments passed the tool's input
// schema (an empty object when the call had none). An unknown name is a
// failure like any other.
ToolOutcome call_headless_tool(HeadlessSession& session, std::string_view name,
                               const json::JsonValue& arguments);

// The resource document as indented JSON text, or the failure text.
std::expected<std::string, std::string> read_headless_resource(const HeadlessSession& session,
                                                               std::string_view uri);

}  // namespace dorvek::mcp
