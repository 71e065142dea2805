#include "src/main/mcp_stdio_server.hpp"

#include <signal.h>
#include <unistd.h>

#include "src/json/document.hpp"
#include "src/json/writer.hpp"

namespace dorvek {

using json::JsonObject;
using json::JsonValue;

JsonValue jsonrpc_error_reply(JsonValue id, std::int64_t code, std::string_view message) {
  JsonObject error;
  error.insert("code", JsonValue(code));
  error.insert("message", JsonValue(message));
  JsonObject reply;
  reply.insert("error", JsonValue(std::move(error)));
  reply.insert("id", std::move(id));
  reply.insert("jsonrpc", JsonValue("2.0"));
  return JsonValue(std::move(reply));
}

std::optional<JsonValue> UnservedMcpRouter::route(const JsonValue& message) {
  if (message.as_array()) {
    return jsonrpc_error_reply(nullptr, -32600, "This MCP revision does not support batches.");
  }
  const JsonObject* object = message.as_object();
  const JsonValue* method = object ? object->find("method") : nullptr;
  const JsonValue* id = object ? object->find("id") : nullptr;
  if (method && method->as_string()) {
    if (!id) return std::nullopt;  // a notification: nothing is ever answered
    return jsonrpc_error_reply(*id, -32601,
                               "Method not found: " + *method->as_string() +
                                   " (the MCP server is not part of this build yet)");
  }
  // A response to a request of ours (we send none yet) is not answered either.
  if (object && !method && (object->contains("result") || object->contains("error"))) {
    return std::nullopt;
  }
  bool usable_id = id && (id->as_string() || id->is_number() || id->is_null());
  return jsonrpc_error_reply(usable_id ? *id : JsonValue(nullptr), -32600, "Invalid Request");
}

std::optional<std::string> McpStdioHandler::handle_message(std::string_view message) {
  // One JSON value with nothing but whitespace after it; invalid UTF-8 and
  // too deep nesting are parse errors like any other.
  auto value = json::parse_json_text(message);
  if (!value) return std::string(kParseErrorReply);
  std::optional<JsonValue> reply = router_.route(*value);
  if (!reply) return std::nullopt;
  std::string text;
  text.reserve(128);
  json::JsonWriter writer(text, json::JsonLayout::Compact);
  writer.value(*reply);
  if (!writer.finish()) {
    // A reply that cannot be written (a router bug) must still answer the
    // request rather than leave the agent waiting.
    return std::string(
        R"({"error":{"code":-32603,"message":"Internal error"},"id":null,"jsonrpc":"2.0"})");
  }
  return text;
}

std::expected<void, std::string> run_mcp_stdio_server() {
  // An agent that goes away closes our output: that must end the session
  // with an error, not kill the process with SIGPIPE.
  ::signal(SIGPIPE, SIG_IGN);
  UnservedMcpRouter router;
  McpStdioHandler handler(router);
  auto served = run_stdio_line_loop(STDIN_FILENO, STDOUT_FILENO, handler);
  if (!served) return std::unexpected(served.error());
  return {};
}

}  // namespace dorvek
