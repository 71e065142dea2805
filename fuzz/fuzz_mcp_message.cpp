// One MCP message from outside bytes: parsed, classified, checked and
// answered by the headless handler, its reply matched back to it, and the
// headers a forwarder would send built from it.

#include <cstddef>
#include <cstdint>
#include <span>

#include "src/json/document.hpp"
#include "src/mcp/modern/modern_request.hpp"
#include "src/mcp/routing/stdio_route.hpp"
#include "src/mcp/rpc/argument_validation.hpp"
#include "src/mcp/rpc/headless_backend.hpp"
#include "src/mcp/rpc/jsonrpc_handler.hpp"
#include "src/mcp/rpc/jsonrpc_message.hpp"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  using namespace dorvek;
  auto message = json::parse_json_bytes(std::span(data, size));
  if (!message) return 0;
  static_cast<void>(mcp::jsonrpc_message_id(*message));
  static_cast<void>(mcp::check_modern_request(*message, nullptr));
  static_cast<void>(mcp::modern_request_headers(*message));
  // The message as a schema and as arguments: the validator must refuse
  // whatever it does not understand, never crash on it.
  static_cast<void>(mcp::validate_tool_arguments(*message, *message, "arguments"));
  mcp::HeadlessSession session;
  mcp::HeadlessBackend backend(session);
  auto reply = mcp::handle_live_jsonrpc(*message, false, backend);
  if (reply) static_cast<void>(mcp::reply_matches_request(*message, *reply));
  mcp::StdioRoute route = mcp::HeadlessRoute{};
  static_cast<void>(mcp::route_stdio_message(route, *message));
  return 0;
}
