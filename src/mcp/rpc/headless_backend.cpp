/*
 * Answers tool calls and resource reads in the calling thread. Both HeadlessBackend methods wrap
 * their input as a BackendRequest and go through dispatch_headless_request, which looks the name
 * up in the catalogue and runs the handler found there.
 */
#include "src/mcp/rpc/headless_backend.hpp"

#include <fmt/format.h>

namespace dorvek::mcp {

using json::JsonObject;
using json::JsonValue;

std::string unknown_tool_text(std::string_view name) {
  return fmt::format("Unknown tool: {}. Use tools/list.", name);
}

std::string unknown_resource_text(std::string_view uri) {
  return fmt::format("Unknown resource: {}. Use resources/list.", uri);
}

BackendResult dispatch_headless_request(HeadlessSession& session, BackendRequest request,
                                        const McpCatalog& catalog) {
  if (auto* call = std::get_if<CallTool>(&request)) {
    const McpTool* tool = catalog.find_tool(call->name);
    // A local handler wins over a headless one and gets no session, so its answer cannot draw on
    // the open model through its arguments.
    if (tool && tool->local) return tool->local(call->arguments);
    if (tool && tool->headless) return tool->headless(session, call->arguments);
    // Reached for an unlisted name and also for an entry that has neither handler.
    return std::unexpected(unknown_tool_text(call->name));
  }
  const auto& read = std::get<ReadResource>(request);
  const McpResource* resource = catalog.find_resource(read.uri);
  if (resource && resource->local) return resource->local();
  if (resource && resource->headless) {
    // A headless resource yields plain text, wrapped below as {"text": ...}; a local one already
    // returns a JSON value.
    auto text = resource->headless(session);
    if (!text) return std::unexpected(std::move(text.error()));
    JsonObject contents;
    contents.insert("text", JsonValue(std::move(*text)));
    return JsonValue(std::move(contents));
  }
  return std::unexpected(unknown_resource_text(read.uri));
}

BackendResult HeadlessBackend::call_tool(CallTool call) {
  return dispatch_headless_request(session_, std::move(call), catalog_);
}

BackendResult HeadlessBackend::read_resource(std::string uri) {
  return dispatch_headless_request(session_, ReadResource{std::move(uri)}, catalog_);
}

}  // namespace dorvek::mcp
