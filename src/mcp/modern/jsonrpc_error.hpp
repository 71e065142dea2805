#pragma once

// The JSON-RPC error reply. It sits at the bottom of the MCP layers because
// the per-request checks, the handler and both transports all build one.

#include <cstdint>
#include <string_view>

#include "src/json/value.hpp"

namespace dorvek::mcp {

// {"error":{"code":…,"message":…},"id":…,"jsonrpc":"2.0"}; `id` is null where
// the message had no usable id.
json::JsonValue make_jsonrpc_error(json::JsonValue id, std::int32_t code, std::string_view message);

// The same with a "data" member in the error object.
json::JsonValue make_jsonrpc_error(json::JsonValue id, std::int32_t code, std::string_view message,
                                   json::JsonValue data);

// Error codes of the MCP layers.
inline constexpr std::int32_t kParseErrorCode = -32700;
inline constexpr std::int32_t kInvalidRequestCode = -32600;
inline constexpr std::int32_t kMethodNotFoundCode = -32601;
inline constexpr std::int32_t kInvalidParamsCode = -32602;
inline constexpr std::int32_t kRoutingFailureCode = -32000;
inline constexpr std::int32_t kResourceRefusedCode = -32002;
inline constexpr std::int32_t kHeaderMismatchCode = -32020;
inline constexpr std::int32_t kUnsupportedVersionCode = -32022;

}  // namespace dorvek::mcp
