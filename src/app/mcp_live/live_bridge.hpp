#pragma once

// The editor window's side of its MCP server. The connection threads put
// every resource read and tool call on the editor request channel and wait;
// `process_mcp_requests`, run first when a frame collects background work,
// answers them on the interface thread against what the window holds: the
// open model and its history, the selection and the views.

#include <string>
#include <string_view>
#include <vector>

#include "src/json/value.hpp"
#include "src/mcp/http/editor_request.hpp"

namespace dorvek {

struct App;

// Takes every waiting request and answers it in arrival order; opening and
// saving run as jobs whose answers leave in a later frame. Nothing happens
// while the window runs no server.
void process_mcp_requests(App& app);
// The requests that arrived while a frame was laid out, answered at its end
// the same way, in order; the jobs' results wait for the next frame's drain.
void answer_late_mcp_requests(App& app);
// The same for requests already taken off the channel (one frame's worth).
void answer_editor_requests(App& app, std::vector<mcp::EditorRequest> requests);

// "home" on the start screen, "<kind label>: <tab title>" for the active
// tab, else "none".
std::string active_view_text(const App& app);

// The four model resources as indented JSON text.
mcp::ResourceReply read_live_resource(const App& app, std::string_view uri);

// One tool call that runs inside the frame (every name the drain does not
// start as a job, unknown names included).
mcp::ToolReply execute_live_tool(App& app, std::string_view name, const json::JsonValue& arguments);

// The MCP panel's switch: start on port 26780 (another free port when it is
// taken) with the session registered; stop, dropping the queue and the
// requests that wait in it. Both report in the status line.
void start_mcp_server(App& app);
void stop_mcp_server(App& app);
// The switch as one action: stops a running server, starts a stopped one.
void switch_mcp_server(App& app);
// The names of the tools a window's server offers, in catalogue order.
std::vector<std::string> live_tool_names();

}  // namespace dorvek
