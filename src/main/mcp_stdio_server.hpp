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

// The router while this build has no MCP protocol core: every request is
// answered with the JSON-RPC "method not found" error (-32601), a batch or a
// malformed message with an invalid-request error (-32600); notifications and
// responses get no reply.
class UnservedMcpRouter final : public McpStdioRouter {
 public:
  std::optional<json::JsonValue> route(const json::JsonValue& message) override;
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

// {"error":{"code":…,"message":…},"id":…,"jsonrpc":"2.0"}
json::JsonValue jsonrpc_error_reply(json::JsonValue id, std::int64_t code,
                                    std::string_view message);

// Serves standard input and output until the input ends; the text of the
// input/output error that stopped it otherwise.
std::expected<void, std::string> run_mcp_stdio_server();

}  // namespace dorvek
