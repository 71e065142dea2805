/*
 * Recognises requests of the per-request protocol generation, checks them, completes their results
 * and produces the headers for forwarding them. Small lookup helpers return null or an empty view
 * when a member is absent or has the wrong type, so the checks can chain them without testing each
 * step. The checker and the header builder share the rule for which params member the name header
 * repeats, and must stay in step: what one writes, the other has to accept. No state is kept
 * between calls.
 */
#include "src/mcp/modern/modern_request.hpp"

#include "src/json/tool_results.hpp"
#include "src/mcp/modern/header_value.hpp"
#include "src/mcp/modern/jsonrpc_error.hpp"
#include "src/mcp/modern/protocol_versions.hpp"

namespace dorvek::mcp {

using json::JsonObject;
using json::JsonValue;

namespace {

// Params given as an array yield null, the same as no params. The pointer refers into the message,
// which must outlive it.
const JsonObject* params_of(const JsonValue& message) {
  const JsonValue* params = message.find("params");
  return params ? params->as_object() : nullptr;
}

const JsonObject* meta_of(const JsonValue& message) {
  const JsonObject* params = params_of(message);
  const JsonValue* meta = params ? params->find("_meta") : nullptr;
  return meta ? meta->as_object() : nullptr;
}

// An absent or non-string method gives an empty view, which matches none of the method names
// compared in this code.
std::string_view method_of(const JsonValue& message) {
  const JsonValue* method = message.find("method");
  const std::string* text = method ? method->as_string() : nullptr;
  return text ? std::string_view(*text) : std::string_view();
}

// Accepts a null object, so the result of params_of or meta_of can be passed straight in.
const std::string* string_member(const JsonObject* object, std::string_view key) {
  const JsonValue* v = object ? object->find(key) : nullptr;
  return v ? v->as_string() : nullptr;
}

JsonValue server_info() {
  JsonObject info;
  info.insert("name", JsonValue(kServerName));
  info.insert("version", JsonValue(kServerVersion));
  return JsonValue(std::move(info));
}

JsonValue supported_versions() {
  return json::json_array_from_str_list(kSupportedProtocolVersions);
}

// Whether the "Mcp-Name" header agrees with the body.
bool name_header_matches(const JsonValue& message, std::string_view method,
                         const HttpHeaderTable& headers) {
  const auto header = headers.find("mcp-name");
  const auto parameter = mcp_name_parameter(method);
  // A method without a name parameter must not carry the header: "ping" with "mcp-name: x" is a
  // mismatch.
  if (!parameter) return header == headers.end();
  const std::string* value = string_member(params_of(message), *parameter);
  // With no header, the body must have no string name either. A tools/call lacking both therefore
  // passes this check, which compares the two and doesn't require a name.
  if (header == headers.end()) return value == nullptr;
  auto decoded = decode_header_value(header->second);
  // The decoded text is compared, so a plain and a base64 form of one name both match; a header
  // that can't be decoded never does.
  return decoded && value && *decoded == *value;
}

}  // namespace

std::optional<std::string_view> mcp_name_parameter(std::string_view method) {
  if (method == "tools/call" || method == "prompts/get") return "name";
  if (method == "resources/read") return "uri";
  return std::nullopt;
}

// The mere presence of a member is enough, so a request with, say, a numeric protocol version
// still counts as modern and is then refused by check_modern_request. The same happens to
// server/discover without _meta.
bool is_modern_request(const JsonValue& message) {
  if (method_of(message) == "server/discover") return true;
  const JsonObject* meta = meta_of(message);
  return meta && (meta->contains(kMetaProtocolVersion) || meta->contains(kMetaClientCapabilities) ||
                  meta->contains(kMetaClientInfo));
}

// The order decides which error a client sees: first the shape of _meta, then the headers, and
// last whether the version is supported. A request with several faults gets only the first.
std::optional<JsonValue> check_modern_request(const JsonValue& message,
                                              const HttpHeaderTable* headers) {
  const JsonValue* id_member = message.find("id");
  auto refuse = [&](std::int32_t code, std::string_view text) {
    return make_jsonrpc_error(id_member ? *id_member : JsonValue(), code, text);
  };
  const JsonObject* meta = meta_of(message);
  const std::string* version = string_member(meta, kMetaProtocolVersion);
  if (!version) {
    return refuse(kInvalidParamsCode,
                  "A modern MCP request requires a string io.modelcontextprotocol/protocolVersion "
                  "in params._meta");
  }
  // meta can't be null here, because string_member would have returned null for the version and
  // the request would have been refused above.
  const JsonValue* capabilities = meta->find(kMetaClientCapabilities);
  if (!capabilities || !capabilities->as_object()) {
    return refuse(kInvalidParamsCode,
                  "A modern MCP request requires an io.modelcontextprotocol/clientCapabilities "
                  "object in params._meta");
  }
  // Client information is optional, but once present it must be complete; a value that isn't an
  // object gives a null info_object and fails the same test.
  if (const JsonValue* info = meta->find(kMetaClientInfo)) {
    const JsonObject* info_object = info->as_object();
    if (!string_member(info_object, "name") || !string_member(info_object, "version")) {
      return refuse(kInvalidParamsCode, "Client information requires a string name and version");
    }
  }
  if (headers) {
    const auto version_header = headers->find("mcp-protocol-version");
    // Version and method headers are compared as raw text, without the base64 decoding that the
    // name header gets.
    if (version_header == headers->end() || version_header->second != *version) {
      return refuse(kHeaderMismatchCode,
                    "MCP-Protocol-Version must match the version in params._meta");
    }
    const std::string_view method = method_of(message);
    const auto method_header = headers->find("mcp-method");
    if (method_header == headers->end() || method_header->second != method) {
      return refuse(kHeaderMismatchCode, "Mcp-Method must match the request method");
    }
    if (!name_header_matches(message, method, *headers)) {
      return refuse(kHeaderMismatchCode, "Mcp-Name must match the request name or resource URI");
    }
  }
  // This reply carries the requested and supported versions as data, so a client can choose
  // another; `refuse` has no place for data.
  if (*version != kModernProtocolVersion) {
    JsonObject data;
    data.insert("requested", JsonValue(*version));
    data.insert("supported", supported_versions());
    return make_jsonrpc_error(id_member ? *id_member : JsonValue(), kUnsupportedVersionCode,
                              "Unsupported protocol version", JsonValue(std::move(data)));
  }
  return std::nullopt;
}

void decorate_modern_result(std::string_view method, JsonValue& result) {
  JsonObject* object = result.as_object();
  if (!object) return;
  object->insert("resultType", JsonValue("complete"));
  JsonValue* meta = object->find("_meta");
  if (!meta || !meta->as_object()) {
    object->insert("_meta", JsonValue(JsonObject()));
    // Looked up again because the earlier pointer was null or led to something that isn't an
    // object. An existing _meta object is kept and extended.
    meta = object->find("_meta");
  }
  meta->as_object()->insert(std::string(kMetaServerInfo), server_info());
  // Results of other methods, such as tools/call, get neither caching member.
  if (method == "tools/list" || method == "resources/list" ||
      method == "resources/templates/list" || method == "resources/read" ||
      method == "server/discover") {
    object->insert("cacheScope", JsonValue("private"));
    object->insert("ttlMs", JsonValue(0));
  }
}

JsonValue discover_server(std::string_view instructions) {
  JsonObject capabilities;
  capabilities.insert("resources", JsonValue(JsonObject()));
  capabilities.insert("tools", JsonValue(JsonObject()));
  JsonObject result;
  result.insert("capabilities", JsonValue(std::move(capabilities)));
  result.insert("instructions", JsonValue(instructions));
  result.insert("supportedVersions", supported_versions());
  // Wrapped before decorating, since decorate_modern_result works on a JsonValue and changes it in
  // place.
  JsonValue value(std::move(result));
  decorate_modern_result("server/discover", value);
  return value;
}

std::vector<std::pair<std::string, std::string>> modern_request_headers(const JsonValue& message) {
  std::vector<std::pair<std::string, std::string>> headers;
  if (!is_modern_request(message)) return headers;
  const std::string* version = string_member(meta_of(message), kMetaProtocolVersion);
  // A version that can't stand in a header is skipped while the method and name are still added;
  // an unusable method below ends the list at once.
  if (version && is_plain_header_value(*version)) {
    headers.emplace_back("MCP-Protocol-Version", *version);
  }
  const JsonValue* method_value = message.find("method");
  const std::string* method = method_value ? method_value->as_string() : nullptr;
  if (!method || !is_plain_header_value(*method)) return headers;
  headers.emplace_back("Mcp-Method", *method);
  if (const auto parameter = mcp_name_parameter(*method)) {
    if (const std::string* name = string_member(params_of(message), *parameter)) {
      // A plain name that looks encoded must be encoded too: sent as it is, "=?base64?abcd?="
      // would be taken by the receiver as base64 and not as the name itself.
      if (is_plain_header_value(*name) && !looks_encoded_header_value(*name)) {
        headers.emplace_back("Mcp-Name", *name);
      } else {
        headers.emplace_back("Mcp-Name", encode_header_value(*name));
      }
    }
  }
  return headers;
}

}  // namespace dorvek::mcp
