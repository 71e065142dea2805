#pragma once

// What a JSON-RPC 2.0 message is, as far as a transport needs to know before
// (or instead of) handling it.

#include <optional>

#include "src/json/value.hpp"

namespace dorvek::mcp {

// A string or an integer (either sign); null, booleans, numbers with a
// fraction or exponent, arrays and objects are not.
bool is_valid_request_id(const json::JsonValue& id);

// How the message would be answered: none when it needs no reply (a
// notification or a response), the request id for a request, null for every
// other (invalid) message.
std::optional<json::JsonValue> jsonrpc_message_id(const json::JsonValue& message);

}  // namespace dorvek::mcp
