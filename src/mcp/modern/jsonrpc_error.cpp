/*
 * Builds JSON-RPC 2.0 error replies as JSON values. Both overloads fill an error object and hand
 * it to one helper that wraps it with the id and protocol version, so the envelope is the same
 * with or without data.
 */
#include "src/mcp/modern/jsonrpc_error.hpp"

#include <utility>

namespace dorvek::mcp {

using json::JsonObject;
using json::JsonValue;

namespace {
// Takes both parts by value and moves them into the reply; the id is placed unchecked, so a null
// one stays null.
JsonValue error_reply(JsonValue id, JsonObject error) {
  JsonObject reply;
  reply.insert("error", JsonValue(std::move(error)));
  reply.insert("id", std::move(id));
  reply.insert("jsonrpc", JsonValue("2.0"));
  return JsonValue(std::move(reply));
}
}  // namespace

JsonValue make_jsonrpc_error(JsonValue id, std::int32_t code, std::string_view message) {
  JsonObject error;
  error.insert("code", JsonValue(static_cast<std::int64_t>(code)));
  error.insert("message", JsonValue(message));
  return error_reply(std::move(id), std::move(error));
}

JsonValue make_jsonrpc_error(JsonValue id, std::int32_t code, std::string_view message,
                             JsonValue data) {
  JsonObject error;
  error.insert("code", JsonValue(static_cast<std::int64_t>(code)));
  error.insert("data", std::move(data));
  error.insert("message", JsonValue(message));
  return error_reply(std::move(id), std::move(error));
}

}  // namespace dorvek::mcp
