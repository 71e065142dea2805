#pragma once

// The one JSON-RPC handler of both MCP servers: classifies a parsed message,
// checks its envelope, answers the protocol methods and hands tool calls and
// resource reads to a backend. It keeps no state between messages; every
// problem becomes an error reply (or a tool result with "isError").

#include <optional>
#include <string>

#include "src/json/value.hpp"
#include "src/mcp/rpc/backend.hpp"
#include "src/mcp/rpc/tool_catalog.hpp"

namespace dorvek::mcp {

// No reply for notifications and responses, else exactly one reply object.
// `live` chooses the instructions text and the tool list (desktop or headless).
std::optional<json::JsonValue> handle_jsonrpc_message(const json::JsonValue& message, bool live,
                                                      McpBackend& backend,
                                                      const McpCatalog& catalog = mcp_catalog());

// Each element in order; an array of the replies produced, none when no
// element produced one.
std::optional<json::JsonValue> handle_jsonrpc_batch(const json::JsonArray& messages, bool live,
                                                    McpBackend& backend,
                                                    const McpCatalog& catalog = mcp_catalog());

// The HTTP endpoint's entry: a non-empty array is a batch, anything else
// (an empty array too) one message.
std::optional<json::JsonValue> handle_live_jsonrpc(const json::JsonValue& message, bool live,
                                                   McpBackend& backend,
                                                   const McpCatalog& catalog = mcp_catalog());

// The text initialize and server/discover give clients.
std::string instructions_text(bool live);

}  // namespace dorvek::mcp
