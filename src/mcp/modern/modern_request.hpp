#pragma once

// The per-request protocol generation ("2026-07-28"): recognising a modern
// request, checking its params._meta (and, over HTTP, the headers that repeat
// it), decorating its result, server/discover, and the headers a forwarder
// sends with it.

#include <functional>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "src/json/value.hpp"

namespace dorvek::mcp {

// An HTTP request's headers by lower-cased name, values trimmed.
using HttpHeaderTable = std::map<std::string, std::string, std::less<>>;

inline constexpr std::string_view kMetaProtocolVersion = "io.modelcontextprotocol/protocolVersion";
inline constexpr std::string_view kMetaClientCapabilities =
    "io.modelcontextprotocol/clientCapabilities";
inline constexpr std::string_view kMetaClientInfo = "io.modelcontextprotocol/clientInfo";
inline constexpr std::string_view kMetaServerInfo = "io.modelcontextprotocol/serverInfo";

// The method is "server/discover", or params._meta names one of the three
// modern members (any value).
bool is_modern_request(const json::JsonValue& message);

// None when the request may proceed, else the error reply (id copied from the
// message, null when absent). `headers` is null when the request did not come
// over HTTP.
std::optional<json::JsonValue> check_modern_request(const json::JsonValue& message,
                                                    const HttpHeaderTable* headers);

// Adds "resultType", the server information under "_meta" and, for list,
// read and discover results, "cacheScope" and "ttlMs". Only objects change.
void decorate_modern_result(std::string_view method, json::JsonValue& result);

// The result of server/discover, already decorated.
json::JsonValue discover_server(std::string_view instructions);

// (name, value) pairs to send with a forwarded modern request, in the order
// protocol version, method, name; empty for a legacy message.
std::vector<std::pair<std::string, std::string>> modern_request_headers(
    const json::JsonValue& message);

// The params member that "Mcp-Name" repeats: "name" for tools/call and
// prompts/get, "uri" for resources/read.
std::optional<std::string_view> mcp_name_parameter(std::string_view method);

}  // namespace dorvek::mcp
