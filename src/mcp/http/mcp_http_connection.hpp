#pragma once

// One HTTP exchange on a window's MCP endpoint: read and bound the request,
// refuse what is not from this machine or not for this window instance,
// answer GET /health and OPTIONS /mcp, and pass POST /mcp bodies to the
// JSON-RPC handler with the live backend.
//
// The instance id is the endpoint's only key: POST /mcp must carry it in
// X-DORVEK-Instance (a missing header is refused like a wrong one, 409), and
// GET /health reports it only to a request that already carries it.

#include <chrono>
#include <memory>
#include <string>

#include "src/mcp/http/editor_request.hpp"
#include "src/mcp/http/http_request.hpp"
#include "src/mcp/routing/loopback_socket.hpp"
#include "src/mcp/rpc/tool_catalog.hpp"

namespace dorvek::mcp {

struct McpConnectionContext {
  EditorRequestSender sender;
  McpGuiHandle gui;
  std::shared_ptr<const std::string> instance;
  EditorWaitLimits wait_limits;
  HttpReadLimits read_limits;
  const McpCatalog* catalog = nullptr;  // the editor catalogue when null
};

// `received` holds what the listener has read of the request already (its
// whole head), `accepted_at` when the connection was accepted. A request
// without the window's key must be whole within the head time-out of
// `context.read_limits` from then. Always closes the socket before returning.
void handle_mcp_http_connection(FdHandle socket, std::string received,
                                std::chrono::steady_clock::time_point accepted_at,
                                const McpConnectionContext& context);

}  // namespace dorvek::mcp
