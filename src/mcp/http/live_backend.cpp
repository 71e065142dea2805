/*
 * Answers tool calls and resource reads on the calling thread where the catalogue has a local
 * handler, and otherwise forwards them to the window.
 */
#include "src/mcp/http/live_backend.hpp"

namespace dorvek::mcp {

BackendResult dispatch_live_request(const LiveBackendState& state, BackendRequest request,
                                    const McpCatalog& catalog) {
  if (auto* call = std::get_if<CallTool>(&request)) {
    const McpTool* tool = catalog.find_tool(call->name);
    if (tool && tool->local) return tool->local(call->arguments);
  } else {
    const McpResource* resource = catalog.find_resource(std::get<ReadResource>(request).uri);
    if (resource && resource->local) return resource->local();
  }
  // Reached also for a name or URI that the catalogue does not know.
  return forward_to_editor(std::move(request), state.sender, state.gui, state.limits);
}

BackendResult LiveBackend::call_tool(CallTool call) {
  return dispatch_live_request(state_, std::move(call), catalog_);
}

BackendResult LiveBackend::read_resource(std::string uri) {
  return dispatch_live_request(state_, ReadResource{std::move(uri)}, catalog_);
}

void LiveBackend::cancel_call(const json::JsonValue& request_id) {
  if (request_id.is_null()) return;
  // The repaint is asked for only after a successful send, and gui may be null.
  if (state_.sender.send(CancelCallRequest{request_id}) && state_.gui)
    state_.gui->request_repaint();
}

}  // namespace dorvek::mcp
