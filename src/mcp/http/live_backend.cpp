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
  return forward_to_editor(std::move(request), state.sender, state.gui, state.limits);
}

BackendResult LiveBackend::call_tool(std::string name, json::JsonValue arguments) {
  return dispatch_live_request(state_, CallTool{std::move(name), std::move(arguments)}, catalog_);
}

BackendResult LiveBackend::read_resource(std::string uri) {
  return dispatch_live_request(state_, ReadResource{std::move(uri)}, catalog_);
}

}  // namespace dorvek::mcp
