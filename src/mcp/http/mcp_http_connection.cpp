#include "src/mcp/http/mcp_http_connection.hpp"

#include <sys/socket.h>

#include "src/json/document.hpp"
#include "src/mcp/http/http_checks.hpp"
#include "src/mcp/http/http_response.hpp"
#include "src/mcp/http/live_backend.hpp"
#include "src/mcp/modern/jsonrpc_error.hpp"
#include "src/mcp/modern/modern_request.hpp"
#include "src/mcp/modern/protocol_versions.hpp"
#include "src/mcp/rpc/jsonrpc_handler.hpp"

namespace dorvek::mcp {

using namespace std::chrono_literals;
using json::JsonObject;
using json::JsonValue;

namespace {

constexpr auto kWriteTimeout = 10s;
// After a refusal that left request bytes unread, how long the rest is read
// and dropped so that closing does not reset the connection before the
// client has seen the answer.
constexpr auto kDrainTime = 500ms;

void write_text(int fd, std::string_view status, std::string_view text) {
  write_http_response(fd, status, "text/plain", text);
}

// The instance id is the endpoint's only key, so health names it only to a
// caller that already sent it; anyone else learns just that a window runs.
JsonValue health(const std::string* instance) {
  JsonObject body;
  if (instance) body.insert("instance", JsonValue(*instance));
  body.insert("ok", JsonValue(true));
  body.insert("protocol", JsonValue(kModernProtocolVersion));
  body.insert("server", JsonValue("dorvek-mcp"));
  return JsonValue(std::move(body));
}

const std::string* header(const HttpRequest& request, std::string_view name) {
  auto it = request.headers.find(name);
  return it == request.headers.end() ? nullptr : &it->second;
}

std::string_view status_for(const JsonValue& reply, bool modern) {
  const JsonValue* error = reply.find("error");
  const JsonValue* code = error ? error->find("code") : nullptr;
  if (!reply.as_object() || !code) return kStatusOk;
  std::int64_t value = 0;
  if (const auto* negative = code->as_i64()) {
    value = *negative;
  } else {
    return kStatusOk;  // every code of ours is negative
  }
  if (value == kInvalidRequestCode) return kStatusBadRequest;
  if (!modern) return kStatusOk;
  if (value == kMethodNotFoundCode) return kStatusNotFound;
  if (value == kInvalidParamsCode || value == kUnsupportedVersionCode || value == -32021 ||
      value == kHeaderMismatchCode) {
    return kStatusBadRequest;
  }
  return kStatusOk;
}

void serve_post(int fd, const HttpRequest& request, const McpConnectionContext& context) {
  const std::string* content_type = header(request, "content-type");
  if (!content_type || !is_json_content_type(*content_type)) {
    return write_text(fd, kStatusUnsupportedMedia, "Expected application/json");
  }
  if (const std::string* accept = header(request, "accept");
      accept && accept_rejects_json(*accept)) {
    return write_text(fd, kStatusNotAcceptable, "Include application/json in Accept");
  }
  auto body = json::parse_json_bytes(
      {reinterpret_cast<const std::uint8_t*>(request.body.data()), request.body.size()});
  if (!body) {
    return write_json_http_response(
        fd, kStatusBadRequest, make_jsonrpc_error(JsonValue(), kParseErrorCode, "Parse error"));
  }
  const std::string* version = header(request, "mcp-protocol-version");
  const bool modern = is_modern_request(*body) || (version && *version == kModernProtocolVersion) ||
                      header(request, "mcp-method");
  if (modern) {
    if (auto refused = check_modern_request(*body, &request.headers)) {
      return write_json_http_response(fd, kStatusBadRequest, *refused);
    }
  } else if (version) {
    const bool known = is_legacy_protocol_version(*version);
    if (!known || (body->as_array() && *version != kBatchProtocolVersion)) {
      const JsonValue* id = body->as_object() ? body->find("id") : nullptr;
      return write_json_http_response(
          fd, kStatusBadRequest,
          make_jsonrpc_error(id ? *id : JsonValue(), kInvalidRequestCode,
                             "Unsupported MCP protocol version or message format"));
    }
  }
  const LiveBackendState state{context.sender, context.gui, context.wait_limits};
  const McpCatalog& catalog = context.catalog ? *context.catalog : editor_catalog();
  LiveBackend backend(state, catalog);
  std::optional<JsonValue> reply = handle_live_jsonrpc(*body, true, backend, catalog);
  if (!reply) return write_http_response(fd, kStatusAccepted, "application/json", "");
  write_json_http_response(fd, reply->as_array() ? kStatusOk : status_for(*reply, modern), *reply);
}

// Reads and drops what the client still sends, for a short while.
void drain_input(int fd) {
  const auto deadline = std::chrono::steady_clock::now() + kDrainTime;
  char scratch[8192];
  for (;;) {
    auto n = receive_some(fd, scratch, sizeof scratch, deadline);
    if (!n || *n == 0) return;
  }
}

bool announces_body(const HttpRequest& request) {
  return request.headers.contains("content-length") ||
         request.headers.contains("transfer-encoding");
}

// Answers a refused request and closes without a reset: an unread rest of
// the request is read and dropped for a short while, never stored.
void refuse(int fd, std::string_view status, std::string_view text, bool unread_input = true) {
  write_text(fd, status, text);
  ::shutdown(fd, SHUT_WR);
  if (unread_input) drain_input(fd);
}

}  // namespace

void handle_mcp_http_connection(FdHandle socket, std::string received,
                                std::chrono::steady_clock::time_point accepted_at,
                                const McpConnectionContext& context) {
  const int fd = socket.get();
  static_cast<void>(set_read_timeout(fd, context.read_limits.read_timeout));
  static_cast<void>(set_write_timeout(fd, kWriteTimeout));
  HttpRequestReader reader(fd, context.read_limits, std::move(received));
  auto request = reader.read_head();
  if (!request) return refuse(fd, kStatusBadRequest, kMalformedRequestText);
  // Who may talk to this window is decided by the headers alone, before a
  // byte of the body is taken in: a stranger's request costs no memory, however
  // large a body it announces. (403 and 409 therefore come before 413.)
  const std::string* host = header(*request, "host");
  const std::string* origin = header(*request, "origin");
  if (!host || !is_loopback_host(*host) || (origin && !origin_matches_host(*origin, *host))) {
    return refuse(fd, kStatusForbidden, "Local host and origin required", announces_body(*request));
  }
  // Without a login the instance id is the key: a POST that does not carry it
  // is refused like one that carries another window's id, so another local
  // user cannot drive this window. Health and OPTIONS reveal nothing without it.
  const std::string* instance = header(*request, "x-dorvek-instance");
  const bool is_mcp_post = request->method == "POST" && request->path == "/mcp";
  if ((instance && !constant_time_equal(*instance, *context.instance)) ||
      (!instance && is_mcp_post)) {
    return refuse(fd, kStatusConflict, "DORVEK window instance changed", announces_body(*request));
  }
  // Without the key (health, OPTIONS) a body gets no more time than the
  // head had: such a connection is served in the slots that are not kept
  // for the window's agents, and must not hold one by trickling.
  if (!instance) reader.end_by(accepted_at + context.read_limits.head_timeout);
  if (auto body = reader.read_body(*request); !body) {
    if (body.error() == HttpRefusal::TooLarge) {
      return refuse(fd, kStatusTooLarge, "MCP request exceeds 16 MiB");
    }
    return refuse(fd, kStatusBadRequest, kMalformedRequestText);
  }
  if (request->method == "GET" && request->path == "/health") {
    return write_json_http_response(fd, kStatusOk,
                                    health(instance ? context.instance.get() : nullptr));
  }
  if (request->path != "/mcp") return write_text(fd, kStatusNotFound, "Not found");
  if (request->method == "OPTIONS")
    return write_http_response(fd, kStatusNoContent, "text/plain", "");
  if (request->method != "POST") return write_text(fd, kStatusMethodNotAllowed, "Use POST");
  serve_post(fd, *request, context);
}

}  // namespace dorvek::mcp
