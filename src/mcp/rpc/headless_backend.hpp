#pragma once

// The backend of the standard-input/output server when it works without a
// window: tools and resources run in this process on the session's state.

#include "src/mcp/rpc/backend.hpp"
#include "src/mcp/rpc/headless_session.hpp"
#include "src/mcp/rpc/tool_catalog.hpp"

namespace dorvek::mcp {

// A tool's or resource's local answer when it has one, else its headless
// handler; an unknown name is an error text.
BackendResult dispatch_headless_request(HeadlessSession& session, BackendRequest request,
                                        const McpCatalog& catalog = mcp_catalog());

class HeadlessBackend final : public McpBackend {
 public:
  explicit HeadlessBackend(HeadlessSession& session, const McpCatalog& catalog = mcp_catalog())
      : session_(session), catalog_(catalog) {}

  BackendResult call_tool(CallTool call) override;
  BackendResult read_resource(std::string uri) override;

 private:
  HeadlessSession& session_;
  const McpCatalog& catalog_;
};

// Texts for names that no catalogue entry answers.
std::string unknown_tool_text(std::string_view name);
std::string unknown_resource_text(std::string_view uri);

}  // namespace dorvek::mcp
