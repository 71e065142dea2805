#pragma once

// The "--mcp" mode: JSON-RPC 2.0 messages over standard input and output,
// one a line. The line loop frames and limits; this layer parses each line,
// answers the ones that are not JSON, and hands the rest to a router.

#include <expected>
#include <optional>
#include <string>
#include <string_view>

#include "src/json/value.hpp"
#include "src/main/stdio_line_loop.hpp"
#include "src/mcp/routing/stdio_route.hpp"

namespace dorvek {

inline constexpr std::string_view kParseErrorReply =
    R"({"error":{"code":-32700,"message":"Parse error"},"id":null,"jsonrpc":"2.0"})";

// Serves one parsed message: the reply, or none for notifications and
// responses. The MCP protocol core is one; it blocks while it forwards.
class McpStdioRouter {
 public:
  virtual ~McpStdioRouter() = default;
  virtual std::optional<json::JsonValue> route(const json::JsonValue& message) = 0;
};

// The router of the MCP protocol core: the route (a pinned desktop window,
// the headless backend, or a configuration failure) is chosen once, when the
// router is made, and kept for the whole session.
class McpSessionRouter final : public McpStdioRouter {
 public:
  explicit McpSessionRouter(mcp::StdioRoute route) : route_(std::move(route)) {}
  std::optional<json::JsonValue> route(const json::JsonValue& message) override;

 private:
  mcp::StdioRoute route_;
};

// Parses each line as one JSON value (only whitespace may follow it): the
// parse-error reply when it is not, else the router's reply as compact JSON.
class McpStdioHandler final : public StdioMessageHandler {
 public:
  explicit McpStdioHandler(McpStdioRouter& router) : router_(router) {}
  std::optional<std::string> handle_message(std::string_view message) override;

 private:
  McpStdioRouter& router_;
};

// Serves standard input and output until the input ends, routed by the
// environment and the session registry of the per-user data folder; the text
// of the input/output error that stopped it otherwise.
std::expected<void, std::string> run_mcp_stdio_server();

}  // namespace dorvek
