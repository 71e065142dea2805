#pragma once

// The backend of a window's HTTP endpoint: the catalogue's local answers on
// the connection thread, everything else carried out by the window.

#include "src/mcp/headless/editor_catalog.hpp"
#include "src/mcp/http/editor_request.hpp"
#include "src/mcp/rpc/backend.hpp"
#include "src/mcp/rpc/tool_catalog.hpp"

namespace dorvek::mcp {

struct LiveBackendState {
  EditorRequestSender sender;
  McpGuiHandle gui;
  EditorWaitLimits limits;
};

BackendResult dispatch_live_request(const LiveBackendState& state, BackendRequest request,
                                    const McpCatalog& catalog = editor_catalog());

class LiveBackend final : public McpBackend {
 public:
  explicit LiveBackend(const LiveBackendState& state, const McpCatalog& catalog = editor_catalog())
      : state_(state), catalog_(catalog) {}

  BackendResult call_tool(CallTool call) override;
  BackendResult read_resource(std::string uri) override;
  // Passed on to the window, which stops the call's worker if it still runs.
  void cancel_call(const json::JsonValue& request_id) override;

 private:
  const LiveBackendState& state_;
  const McpCatalog& catalog_;
};

}  // namespace dorvek::mcp
