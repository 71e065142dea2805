/*
 * Classifies a message by shape alone, testing the version and then the id before the method, so a
 * request with a malformed id gives null instead of that id.
 */
#include "src/mcp/rpc/jsonrpc_message.hpp"

namespace dorvek::mcp {

using json::JsonValue;

bool is_valid_request_id(const JsonValue& id) {
  return id.as_string() || id.as_u64() || id.as_i64();
}

std::optional<JsonValue> jsonrpc_message_id(const JsonValue& message) {
  const json::JsonObject* object = message.as_object();
  if (!object) return JsonValue();
  const JsonValue* version = object->find("jsonrpc");
  const JsonValue* id = object->find("id");
  if (!version || !version->as_string() || *version->as_string() != "2.0") return JsonValue();
  if (id && !is_valid_request_id(*id)) return JsonValue();
  const JsonValue* method = object->find("method");
  if (method && method->as_string()) {
    if (!id) return std::nullopt;  // a notification
    return *id;
  }
  // True when exactly one member is there: {"id":1,"result":{}} with version "2.0" counts as a
  // response, while both or neither falls through to null.
  const bool one_outcome = object->contains("result") != object->contains("error");
  if (id && !method && one_outcome) return std::nullopt;  // a response of the client
  return JsonValue();
}

}  // namespace dorvek::mcp
