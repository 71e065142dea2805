/*
 * Chooses the destination of a stdio session's messages and carries them there.
 * read_stdio_route_config turns the environment and the window registry into one route, and
 * route_stdio_message takes that route with each message: it runs the message in this process,
 * posts it to the pinned window over a new connection, or answers with the stored failure. The
 * route also keeps the protocol version learned from earlier replies, which decides whether later
 * batches are accepted and which version header goes out. A window's reply is passed on only if
 * its ids fit the request.
 */
#include "src/mcp/routing/stdio_route.hpp"

#include <algorithm>
#include <cstdlib>

#include "src/json/document.hpp"
#include "src/json/utf8.hpp"
#include "src/mcp/modern/jsonrpc_error.hpp"
#include "src/mcp/modern/modern_request.hpp"
#include "src/mcp/modern/protocol_versions.hpp"
#include "src/mcp/routing/decimal_text.hpp"
#include "src/mcp/routing/loopback_socket.hpp"
#include "src/mcp/routing/session_registry.hpp"
#include "src/mcp/rpc/headless_backend.hpp"
#include "src/mcp/rpc/json_text.hpp"
#include "src/mcp/rpc/jsonrpc_handler.hpp"
#include "src/mcp/rpc/jsonrpc_message.hpp"

namespace dorvek::mcp {

namespace fs = std::filesystem;
using namespace std::chrono_literals;
using json::JsonArray;
using json::JsonValue;

namespace {

constexpr auto kConnectTimeout = 500ms;
// Used twice in an exchange: as the socket's read timeout and as the deadline for the response,
// counted from the moment the request has been sent.
constexpr auto kAnswerTimeout = 130s;
constexpr auto kSendTimeout = 5s;

constexpr std::string_view kNotRunning =
    "The requested DORVEK desktop is not running. Reconnect to an open window.";

StdioRoute failed(std::string message) { return FailedRoute{std::move(message)}; }

// Pins the id and port that the probe reported, with no protocol version yet. A failed probe
// becomes a FailedRoute, so the caller needs no error path of its own.
StdioRoute pinned(std::expected<PinnedDesktop, std::string> probe) {
  if (!probe) return failed(std::move(probe.error()));
  return PinnedRoute{std::move(probe->instance), std::nullopt, probe->port};
}

// A window of a build without instance ids answers on the port named by
// "mcp-session.json" but cannot be pinned.
bool old_window_is_running(const fs::path& data_dir) {
  auto current = read_session_file(data_dir);
  // A file with an instance id belongs to a window that can be pinned, so it does not count here.
  // The file alone proves nothing either, as it can outlast its window; the connection decides.
  if (!current || !current->instance.empty()) return false;
  return connect_loopback(current->port, kConnectTimeout).has_value();
}

std::expected<std::vector<SessionInfo>, std::string> live_sessions(const fs::path& data_dir) {
  std::error_code ec;
  // Checked before locking, because lock_session_registry would create the folder, and merely
  // looking for windows must not. An error from the check also counts as no windows.
  if (!fs::is_directory(data_dir / kSessionsFolder, ec)) return std::vector<SessionInfo>{};
  auto lock = lock_session_registry(data_dir);
  if (!lock) return std::unexpected(lock.error());
  return list_mcp_sessions(data_dir);
}

// A window keeps its instance id from callers that do not send it; this
// user's registry (0700, files 0600) is where a port-only session learns it.
// A registry that cannot be read just leaves the id unknown.
std::optional<std::string> registered_instance(const fs::path& data_dir, std::uint16_t port) {
  auto sessions = live_sessions(data_dir);
  if (!sessions) return std::nullopt;
  for (const SessionInfo& session : *sessions) {
    if (session.port == port && !session.instance.empty()) return session.instance;
  }
  return std::nullopt;
}

// Until a version is known, a batch passes unless one of its elements is a modern request; after
// that, only kBatchProtocolVersion permits batches. An empty batch passes the element check.
bool is_batch_allowed(const std::optional<std::string>& version, const JsonArray& batch) {
  if (version && *version != kBatchProtocolVersion) return false;
  return std::none_of(batch.begin(), batch.end(),
                      [](const JsonValue& m) { return is_modern_request(m); });
}

// The error a message gets when it could not be passed on: none for a
// message that needs no reply.
std::optional<JsonValue> failure_reply(const JsonValue& message, std::string_view text) {
  auto id = jsonrpc_message_id(message);
  if (!id) return std::nullopt;
  // A null id stands for a message without a usable id, such as one sent with "id":null. It gets
  // the invalid-request error in place of the routing text.
  if (id->is_null())
    return make_jsonrpc_error(JsonValue(), kInvalidRequestCode, "Invalid JSON-RPC request");
  return make_jsonrpc_error(std::move(*id), kRoutingFailureCode, text);
}

std::optional<JsonValue> failure_replies(const JsonValue& message, std::string_view text) {
  const JsonArray* batch = message.as_array();
  if (!batch) return failure_reply(message, text);
  JsonArray replies;
  for (const JsonValue& element : *batch) {
    if (auto reply = failure_reply(element, text)) replies.push_back(std::move(*reply));
  }
  // A batch of notifications produces no replies, and then nothing is written, not an empty array.
  if (replies.empty()) return std::nullopt;
  return JsonValue(std::move(replies));
}

bool needs_reply(const JsonValue& message) {
  if (const JsonArray* batch = message.as_array()) {
    return std::any_of(batch->begin(), batch->end(),
                       [](const JsonValue& m) { return jsonrpc_message_id(m).has_value(); });
  }
  return jsonrpc_message_id(message).has_value();
}

// Header values can come from the message itself. A carriage return or line feed inside one would
// end the header line early and let the rest pass as further headers, so only 0x20 to 0x7E is
// accepted.
bool is_plain_ascii(std::string_view value) {
  return std::all_of(value.begin(), value.end(), [](char c) {
    return static_cast<unsigned char>(c) >= 0x20 && static_cast<unsigned char>(c) <= 0x7E;
  });
}

// One HTTP exchange with the pinned window: its reply, none when it needs
// none, or the failure text.
std::expected<std::optional<JsonValue>, std::string> forward(const PinnedRoute& route,
                                                             const JsonValue& message) {
  auto fd = connect_loopback(route.port, kConnectTimeout);
  if (!fd) return std::unexpected("The pinned DORVEK instance is unavailable: " + fd.error());
  if (auto set = set_read_timeout(fd->get(), kAnswerTimeout); !set)
    return std::unexpected(set.error());
  if (auto set = set_write_timeout(fd->get(), kSendTimeout); !set)
    return std::unexpected(set.error());
  const std::string body = compact_json(message);
  auto extra = modern_request_headers(message);
  // Headers derived from the message take precedence. The stored version is a fallback, so a plain
  // message sent before any version was learned carries no version header.
  if (extra.empty() && route.protocol_version) {
    extra.emplace_back("MCP-Protocol-Version", *route.protocol_version);
  }
  // Covers the stored version too, since that text was taken from a reply.
  for (const auto& header : extra) {
    if (!is_plain_ascii(header.second)) {
      return std::unexpected(std::string("Invalid protocol metadata in HTTP header."));
    }
  }
  // The instance id travels with every request because the port alone does not identify the
  // window: another one may have taken it over since. Content-Length counts the bytes of the
  // compact body, and the connection serves this one exchange.
  std::string head = "POST /mcp HTTP/1.1\r\nHost: 127.0.0.1:" + std::to_string(route.port) +
                     "\r\nX-DORVEK-Instance: " + route.instance +
                     "\r\nAccept: application/json, text/event-stream\r\nContent-Type: "
                     "application/json\r\nContent-Length: " +
                     std::to_string(body.size()) + "\r\nConnection: close\r\n";
  for (const auto& [name, value] : extra) head += name + ": " + value + "\r\n";
  head += "\r\n";
  if (auto sent = send_all(fd->get(), head); !sent) return std::unexpected(sent.error());
  if (auto sent = send_all(fd->get(), body); !sent) return std::unexpected(sent.error());
  auto response = read_http_response(fd->get(), std::chrono::steady_clock::now() + kAnswerTimeout);
  if (!response) return std::unexpected(response.error());
  const std::string status = std::to_string(response->status);
  // An empty 202 is an answer only to a message that needs none. For a request with an id it falls
  // through, fails to parse as JSON and becomes an error.
  if (!needs_reply(message) && response->status == 202 && response->body.empty()) {
    return std::optional<JsonValue>();
  }
  auto reply = json::parse_json_text(response->body);
  if (!reply) {
    return std::unexpected("The pinned desktop rejected the MCP request (HTTP " + status +
                           "). Reconnect to the intended window.");
  }
  // 400 and 404 are let through because their body can be a JSON-RPC error meant for the caller.
  // Any other status is reported as a failure, even with a well-formed reply.
  const bool answered_status =
      response->status == 200 || response->status == 400 || response->status == 404;
  if (!answered_status || !reply_matches_request(message, *reply)) {
    return std::unexpected("Unexpected response from the pinned DORVEK desktop (HTTP " + status +
                           ").");
  }
  return std::optional<JsonValue>(std::move(*reply));
}

// Learns only from a single successful reply; batches and error replies leave the version as it
// was.
void remember_version(std::optional<std::string>& version, const JsonValue& message,
                      const std::optional<JsonValue>& reply) {
  if (!reply || !reply->as_object()) return;
  const JsonValue* result = reply->find("result");
  if (!result) return;
  const JsonValue* method = message.find("method");
  const JsonValue* negotiated = result->find("protocolVersion");
  // Takes the version from the result, not from the request, as the answering side may have
  // settled on a different one.
  if (method && method->as_string() && *method->as_string() == "initialize" && negotiated &&
      negotiated->as_string()) {
    version = *negotiated->as_string();
  } else if (is_modern_request(message)) {
    version = std::string(kModernProtocolVersion);
  }
}

bool is_reply_object(const JsonValue& reply) {
  const JsonValue* version = reply.find("jsonrpc");
  // The comparison of the two tests demands exactly one of "result" and "error"; both or neither
  // makes it no reply.
  return reply.as_object() && version && version->as_string() && *version->as_string() == "2.0" &&
         reply.find("id") && (reply.find("result") != nullptr) != (reply.find("error") != nullptr);
}

}  // namespace

// Copies the value, because a later change to the environment may overwrite what getenv points to.
// A variable set to nothing gives an empty string, not none, and so counts as given.
std::optional<std::string> process_environment(const char* name) {
  const char* value = std::getenv(name);
  if (!value || !json::is_valid_utf8(value)) return std::nullopt;
  return std::string(value);
}

StdioRoute read_stdio_route_config(const fs::path& data_dir, const EnvLookup& env) {
  const std::optional<std::string> mode_value = env("DORVEK_MCP_MODE");
  const std::optional<std::string> port_value = env("DORVEK_MCP_PORT");
  const std::optional<std::string> instance = env("DORVEK_MCP_INSTANCE");
  // Only an unset mode becomes "auto"; an empty one is refused below like any other unknown word.
  const std::string mode = mode_value.value_or("auto");
  if (mode == "headless") {
    if (port_value || instance) {
      return failed("A headless MCP session cannot target a desktop port or instance.");
    }
    return HeadlessRoute{};
  }
  if (mode != "live" && mode != "auto")
    return failed("DORVEK_MCP_MODE must be live, headless or auto.");
  if (port_value) {
    // "65536" does not fit 16 bits and fails to parse, while "0" parses but is no port to connect
    // to, hence the second test.
    const auto port = parse_u16_decimal(*port_value);
    if (!port || *port == 0) return failed("Invalid DORVEK_MCP_PORT.");
    // An explicit port never falls back to headless, not even in auto mode: a failed probe ends in
    // a FailedRoute. An instance from the environment wins over the one in the registry.
    return pinned(
        probe_desktop_health(*port, instance ? instance : registered_instance(data_dir, *port)));
  }
  auto sessions = live_sessions(data_dir);
  if (!sessions) return failed(std::move(sessions.error()));
  // Has to come before the filter and the headless fallback: otherwise auto mode would quietly go
  // headless while such a window is open.
  if (sessions->empty() && old_window_is_running(data_dir)) {
    return failed(
        "The open editor predates instance-pinned stdio. Use its HTTP URL, or open this build.");
  }
  if (instance) {
    std::erase_if(*sessions, [&](const SessionInfo& s) { return s.instance != *instance; });
  }
  if (sessions->empty()) {
    // Naming an instance asks for that very window, so its absence is an error even in auto mode.
    if (mode == "auto" && !instance) return HeadlessRoute{};
    return failed(std::string(kNotRunning));
  }
  if (sessions->size() == 1) {
    return pinned(probe_desktop_health(sessions->front().port, sessions->front().instance));
  }
  // Nothing tells the windows apart at this point, so the choice is left to the user. Live windows
  // on 1000 and 2000 give "ports 1000, 2000".
  std::string text = "Multiple DORVEK desktop windows are active on ports ";
  for (std::size_t i = 0; i < sessions->size(); ++i) {
    if (i > 0) text += ", ";
    text += std::to_string((*sessions)[i].port);
  }
  text += ". Copy the desired window's MCP config or set DORVEK_MCP_PORT.";
  return failed(std::move(text));
}

std::optional<JsonValue> route_stdio_message(StdioRoute& route, const JsonValue& message,
                                             const McpCatalog& catalog) {
  // Stays null for a FailedRoute alone, and that branch returns before the pointer is dereferenced
  // at the end.
  std::optional<std::string>* version = nullptr;
  if (auto* p = std::get_if<PinnedRoute>(&route)) version = &p->protocol_version;
  if (auto* h = std::get_if<HeadlessRoute>(&route)) version = &h->protocol_version;
  if (const JsonArray* batch = message.as_array()) {
    if (!is_batch_allowed(version ? *version : std::nullopt, *batch)) {
      return make_jsonrpc_error(JsonValue(), kInvalidRequestCode,
                                "This MCP revision does not support batches.");
    }
  }
  std::optional<JsonValue> reply;
  if (auto* headless = std::get_if<HeadlessRoute>(&route)) {
    HeadlessBackend backend(headless->session, catalog);
    const JsonArray* batch = message.as_array();
    // An empty array goes to the single-message handler, so handle_jsonrpc_batch is never given an
    // empty batch.
    reply = batch && !batch->empty() ? handle_jsonrpc_batch(*batch, false, backend, catalog)
                                     : handle_jsonrpc_message(message, false, backend, catalog);
  } else if (auto* failure = std::get_if<FailedRoute>(&route)) {
    return failure_replies(message, failure->message);
  } else {
    auto forwarded = forward(std::get<PinnedRoute>(route), message);
    // A failed exchange leaves the route untouched, so the next message tries the same window
    // again.
    if (!forwarded) return failure_replies(message, forwarded.error());
    reply = std::move(*forwarded);
  }
  remember_version(*version, message, reply);
  return reply;
}

bool reply_matches_request(const JsonValue& request, const JsonValue& reply) {
  const JsonArray* requests = request.as_array();
  const JsonArray* replies = reply.as_array();
  if (requests && replies) {
    // Without this test, a batch of notifications answered by "[]" would compare as equal, with no
    // ids on either side.
    if (replies->empty()) return false;
    std::vector<std::string> expected;
    std::vector<std::string> got;
    for (const JsonValue& element : *replies) {
      if (!is_reply_object(element)) return false;
      got.push_back(compact_json(*element.find("id")));
    }
    for (const JsonValue& element : *requests) {
      if (auto id = jsonrpc_message_id(element)) expected.push_back(compact_json(*id));
    }
    // Replies to a batch may come in any order, so both lists are sorted. Requests 1, "b" and a
    // notification expect the texts "b" (with its quotes) and 1; a missing, extra or doubled reply
    // makes the lists differ. As JSON text, the number 1 and the string "1" stay distinct.
    std::sort(expected.begin(), expected.end());
    std::sort(got.begin(), got.end());
    return expected == got;
  }
  if (!is_reply_object(reply)) return false;
  const JsonValue& id = *reply.find("id");
  if (auto expected = jsonrpc_message_id(request); expected && !expected->is_null()) {
    return id == *expected;
  }
  // Reached when the request has no id that a reply could repeat. Only an error with a null id
  // fits then, never a result.
  return id.is_null() && reply.find("error") != nullptr;
}

}  // namespace dorvek::mcp
