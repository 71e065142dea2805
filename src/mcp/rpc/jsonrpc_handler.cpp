/*
 * Turns one parsed JSON-RPC message, or a batch of them, into the reply to send, or into nothing
 * when none is due. Each message passes a fixed row of envelope checks, and the first that fails
 * decides the error. What passes is gathered in a Request and matched by method name, which yields
 * an Outcome. A result still has to be wrapped with the id, while an error is a finished reply and
 * is returned as it stands. Tool arguments are checked here before the backend sees them.
 */
#include "src/mcp/rpc/jsonrpc_handler.hpp"

#include <fmt/format.h>

#include "src/mcp/modern/jsonrpc_error.hpp"
#include "src/mcp/modern/modern_request.hpp"
#include "src/mcp/modern/protocol_versions.hpp"
#include "src/mcp/rpc/argument_validation.hpp"
#include "src/mcp/rpc/json_text.hpp"
#include "src/mcp/rpc/jsonrpc_message.hpp"

namespace dorvek::mcp {

using json::JsonArray;
using json::JsonObject;
using json::JsonValue;

namespace {

constexpr std::string_view kHeadlessInstructions =
    "Headless native RVT editor. Open a model to inspect or edit it. Connect to a running desktop "
    "window to work with tagged review comments.";
constexpr std::string_view kLiveInstructions =
    "Use dorvek_status to identify the open document. Use dorvek_list_issues to inspect tagged "
    "comments. Inspect targets, claim the current issue version and complete it with supported "
    "edits. Model edits update the window. Save the file separately.";
// Starts with a space because instructions_text appends it straight to either text.
constexpr std::string_view kPluginSentence =
    " DORVEK supports third-party editor plugins. To build a Rust plugin, call dorvek_plugin_sdk "
    "or read dorvek://plugins/sdk. Use dorvek_list_plugins to see installed commands.";

// A method's outcome: its result, or an error reply already built.
struct Outcome {
  // The bare value without an id; result_reply wraps it later. One of the two members is set, and
  // the caller reads this one unchecked once error is empty.
  std::optional<JsonValue> result;
  std::optional<JsonValue> error;
};

// One checked request as the method functions see it. The id, method and params refer into the
// message being handled, so a Request must not outlive the call that built it.
struct Request {
  const JsonValue& id;
  std::string_view method;
  const JsonObject& params;  // empty when absent
  bool modern;
  bool live;
  McpBackend& backend;
  const McpCatalog& catalog;

  Outcome error(std::int32_t code, std::string_view text) const {
    return {std::nullopt, make_jsonrpc_error(id, code, text)};
  }
};

Outcome result(JsonValue value) { return {std::move(value), std::nullopt}; }

// Null both for a missing key and for a value of another type, so callers report the two alike.
const std::string* string_param(const JsonObject& params, std::string_view key) {
  const JsonValue* v = params.find(key);
  return v ? v->as_string() : nullptr;
}

JsonValue text_content(std::string text) {
  JsonObject item;
  item.insert("text", JsonValue(std::move(text)));
  item.insert("type", JsonValue("text"));
  return JsonValue(JsonArray{JsonValue(std::move(item))});
}

// Checks protocolVersion first, then the other two members, each step with its own message.
Outcome initialize(const Request& r) {
  const std::string* version = string_param(r.params, "protocolVersion");
  if (!version) {
    return r.error(kInvalidParamsCode,
                   "initialize requires protocolVersion, capabilities and clientInfo");
  }
  const JsonValue* capabilities = r.params.find("capabilities");
  const JsonValue* client = r.params.find("clientInfo");
  const JsonObject* client_object = client ? client->as_object() : nullptr;
  if (!capabilities || !capabilities->as_object() || !client_object ||
      !string_param(*client_object, "name") || !string_param(*client_object, "version")) {
    return r.error(kInvalidParamsCode,
                   "initialize requires capabilities and a clientInfo with name and version");
  }
  JsonObject server_capabilities;
  server_capabilities.insert("resources", JsonValue(JsonObject()));
  server_capabilities.insert("tools", JsonValue(JsonObject()));
  JsonObject server_info;
  server_info.insert("name", JsonValue(kServerName));
  server_info.insert("version", JsonValue(kServerVersion));
  JsonObject out;
  out.insert("capabilities", JsonValue(std::move(server_capabilities)));
  out.insert("instructions", JsonValue(instructions_text(r.live)));
  // A known legacy version is echoed; any other string gets the first in the list instead of an
  // error. A request for 2024-11-05 is answered with 2025-11-25.
  out.insert("protocolVersion",
             JsonValue(is_legacy_protocol_version(*version) ? std::string_view(*version)
                                                            : kLegacyProtocolVersions.front()));
  out.insert("serverInfo", JsonValue(std::move(server_info)));
  return result(JsonValue(std::move(out)));
}

const JsonValue* find_listed_tool(const JsonArray& list, std::string_view name) {
  for (const JsonValue& entry : list) {
    const JsonValue* entry_name = entry.find("name");
    if (entry_name && entry_name->as_string() && *entry_name->as_string() == name) return &entry;
  }
  return nullptr;
}

// Splits failures in two. A bad name, arguments that are no object or an unknown tool are JSON-RPC
// errors; arguments that break the schema and a failure inside the tool come back as a normal
// result with isError true.
Outcome call_tool(const Request& r) {
  const std::string* name = string_param(r.params, "name");
  if (!name || name->empty()) return r.error(kInvalidParamsCode, "Missing tool name");
  // Absent arguments become {}, which is still checked against the schema below.
  JsonValue arguments{JsonObject()};
  if (const JsonValue* given = r.params.find("arguments")) {
    if (!given->as_object()) return r.error(kInvalidParamsCode, "Tool arguments must be an object");
    arguments = *given;
  }
  const JsonValue* entry = find_listed_tool(r.catalog.tool_list(r.live), *name);
  if (!entry) {
    if (!r.live && find_listed_tool(r.catalog.tool_list(true), *name)) {
      return r.error(kInvalidParamsCode,
                     fmt::format("{} is available in a running DORVEK desktop window. Connect to "
                                 "that window.",
                                 *name));
    }
    return r.error(kInvalidParamsCode, fmt::format("Unknown tool: {}. Use tools/list.", *name));
  }
  const JsonValue* schema = entry->find("inputSchema");
  // Gives a schema failure the same type as a tool failure, so one branch below handles both. The
  // backend is not reached when the check fails.
  BackendResult outcome = [&]() -> BackendResult {
    auto valid = validate_tool_arguments(schema ? *schema : JsonValue(), arguments, "arguments");
    if (!valid) return std::unexpected(std::move(valid.error()));
    // Arguments are moved out here, so the check has to come first. The id goes along so that a
    // later notifications/cancelled can name this call.
    return r.backend.call_tool(CallTool{*name, std::move(arguments), r.id});
  }();
  JsonObject out;
  if (outcome) {
    // Must run before the value is moved into structuredContent below. Even a string is written as
    // JSON here: a"b becomes "a\"b".
    out.insert("content", text_content(compact_json(*outcome)));
    out.insert("isError", JsonValue(false));
    out.insert("structuredContent", std::move(*outcome));
  } else {
    out.insert("content", text_content(std::move(outcome.error())));
    out.insert("isError", JsonValue(true));
  }
  return result(JsonValue(std::move(out)));
}

Outcome read_resource(const Request& r) {
  const std::string* uri = string_param(r.params, "uri");
  if (!uri || uri->empty()) return r.error(kInvalidParamsCode, "Missing resource URI");
  BackendResult outcome = r.backend.read_resource(*uri);
  if (!outcome) {
    // Unlike a tool failure, a refused read is a JSON-RPC error. Its code depends on the protocol:
    // -32602 for modern requests, -32002 for legacy ones.
    return r.error(r.modern ? kInvalidParamsCode : kResourceRefusedCode, outcome.error());
  }
  const JsonValue* text_member = outcome->find("text");
  // A string member named text is sent unchanged; writing it as JSON would quote and escape it
  // once more. Any other value is serialised whole, so {"a":1} is sent as that text.
  std::string text = outcome->as_object() && text_member && text_member->as_string()
                         ? *text_member->as_string()
                         : compact_json(*outcome);
  JsonObject item;
  item.insert("mimeType", JsonValue("application/json"));
  item.insert("text", JsonValue(std::move(text)));
  item.insert("uri", JsonValue(*uri));
  JsonObject out;
  out.insert("contents", JsonValue(JsonArray{JsonValue(std::move(item))}));
  return result(JsonValue(std::move(out)));
}

JsonValue single_member(std::string_view key, JsonValue value) {
  JsonObject out;
  out.insert(std::string(key), std::move(value));
  return JsonValue(std::move(out));
}

Outcome dispatch(const Request& r) {
  const std::string_view m = r.method;
  if (m == "ping") return result(JsonValue(JsonObject()));
  if (m == "initialize") {
    // Modern requests carry their version in each message, so this handshake is answered like an
    // unknown method.
    if (r.modern) return r.error(kMethodNotFoundCode, fmt::format("Method not found: {}", m));
    return initialize(r);
  }
  if (m == "tools/list") return result(single_member("tools", r.catalog.tool_list(r.live)));
  if (m == "tools/call") return call_tool(r);
  if (m == "resources/list") {
    return result(single_member("resources", r.catalog.resource_list()));
  }
  if (m == "resources/templates/list") {
    return result(single_member("resourceTemplates", JsonValue(JsonArray())));
  }
  if (m == "resources/read") return read_resource(r);
  if (m == "server/discover") return result(discover_server(instructions_text(r.live)));
  return r.error(kMethodNotFoundCode, fmt::format("Method not found: {}", m));
}

JsonValue result_reply(const JsonValue& id, JsonValue value) {
  JsonObject reply;
  reply.insert("id", id);
  reply.insert("jsonrpc", JsonValue("2.0"));
  reply.insert("result", std::move(value));
  return JsonValue(std::move(reply));
}

}  // namespace

std::string instructions_text(bool live) {
  std::string text(live ? kLiveInstructions : kHeadlessInstructions);
  text += kPluginSentence;
  return text;
}

std::optional<JsonValue> handle_jsonrpc_message(const JsonValue& message, bool live,
                                                McpBackend& backend, const McpCatalog& catalog) {
  const JsonObject* object = message.as_object();
  const JsonValue* id = object ? object->find("id") : nullptr;
  const JsonValue* version = object ? object->find("jsonrpc") : nullptr;
  if (!object || !version || !version->as_string() || *version->as_string() != "2.0" ||
      (id && !is_valid_request_id(*id))) {
    // The id is null even if the message holds a good one, as with version 1.0 and id 1.
    return make_jsonrpc_error(JsonValue(), kInvalidRequestCode,
                              "Invalid JSON-RPC 2.0 message or request id");
  }
  const JsonValue* method = object->find("method");
  if (!method || !method->as_string()) {
    // True when just one of the two is present. With an id and no method that is a response, which
    // gets no answer; both or neither is an error.
    const bool one_outcome = object->contains("result") != object->contains("error");
    if (id && !method && one_outcome) return std::nullopt;  // the client's response
    return make_jsonrpc_error(JsonValue(), kInvalidRequestCode, "Expected a JSON-RPC method");
  }
  // Only an absent id gets here, since a null one was refused above. Standing before the checks
  // below, this drops a notification with bad params or a stray result instead of answering it.
  if (!id) {
    // A notification is never answered; the one that cancels a call still
    // running is passed on, the rest are dropped whatever they say.
    if (*method->as_string() == "notifications/cancelled") {
      const JsonValue* params = object->find("params");
      const JsonValue* request_id = params ? params->find("requestId") : nullptr;
      if (request_id && is_valid_request_id(*request_id)) backend.cancel_call(*request_id);
    }
    return std::nullopt;
  }
  if (object->contains("result") || object->contains("error")) {
    return make_jsonrpc_error(*id, kInvalidRequestCode, "Request cannot carry result or error");
  }
  // Static, so the reference in Request has an object to bind to when params are absent. An
  // explicit null is not absence and is refused.
  static const JsonObject kNoParams;
  const JsonValue* params_value = object->find("params");
  if (params_value && !params_value->as_object()) {
    return make_jsonrpc_error(*id, kInvalidParamsCode, "params must be an object");
  }
  const JsonObject& params = params_value ? *params_value->as_object() : kNoParams;
  const bool modern = is_modern_request(message);
  if (modern) {
    if (auto refused = check_modern_request(message, nullptr)) return refused;
  }
  const std::string& name = *method->as_string();
  // The lists are sent whole and take no cursor. The key alone counts, so a cursor of null is
  // refused too.
  if ((name == "tools/list" || name == "resources/list" || name == "resources/templates/list") &&
      params.contains("cursor")) {
    return make_jsonrpc_error(*id, kInvalidParamsCode,
                              "Unknown cursor. Request the list without a cursor.");
  }
  // Filled by position: modern and live are both bool, so swapping them would still compile and
  // mix up protocol and endpoint.
  const Request request{*id, name, params, modern, live, backend, catalog};
  Outcome outcome = dispatch(request);
  if (outcome.error) return std::move(outcome.error);
  // Comes after the error return because it writes into the result; error replies stay as built.
  if (modern && name != "initialize") decorate_modern_result(name, *outcome.result);
  return result_reply(*id, std::move(*outcome.result));
}

std::optional<JsonValue> handle_jsonrpc_batch(const JsonArray& messages, bool live,
                                              McpBackend& backend, const McpCatalog& catalog) {
  JsonArray replies;
  for (const JsonValue& message : messages) {
    if (auto reply = handle_jsonrpc_message(message, live, backend, catalog)) {
      replies.push_back(std::move(*reply));
    }
  }
  if (replies.empty()) return std::nullopt;
  return JsonValue(std::move(replies));
}

std::optional<JsonValue> handle_live_jsonrpc(const JsonValue& message, bool live,
                                             McpBackend& backend, const McpCatalog& catalog) {
  const JsonArray* batch = message.as_array();
  if (batch && !batch->empty()) return handle_jsonrpc_batch(*batch, live, backend, catalog);
  return handle_jsonrpc_message(message, live, backend, catalog);
}

}  // namespace dorvek::mcp
