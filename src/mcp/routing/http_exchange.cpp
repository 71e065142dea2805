/*
 * Sends one request to a window over loopback TCP and reads its one response. The probe checks the
 * expected id, connects, sends the GET, and passes the descriptor to the response reader, then
 * judges the status and the JSON body. The reader treats the end of the stream as the end of the
 * response, which is why the request asks for "Connection: close". Each failure comes back as
 * text, and the FdHandle closes the socket on every return path.
 */
#include "src/mcp/routing/http_exchange.hpp"

#include <algorithm>

#include "src/json/document.hpp"
#include "src/json/utf8.hpp"
#include "src/mcp/routing/decimal_text.hpp"
#include "src/mcp/routing/loopback_socket.hpp"

namespace dorvek::mcp {

using namespace std::chrono_literals;
using json::JsonValue;

namespace {
constexpr auto kConnectTimeout = 500ms;
constexpr auto kHealthReadTimeout = 3s;
constexpr std::string_view kInstanceChanged =
    "The requested DORVEK instance has changed. Reconnect to the intended desktop.";

// What an instance id can hold; anything else is never sent in a header.
bool is_instance_text(std::string_view id) {
  // CR, LF, blanks and colons are all outside this set, so an id that passes cannot end its header
  // line or start another.
  return !id.empty() && std::all_of(id.begin(), id.end(), [](char c) {
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '-';
  });
}

bool is_ascii_space(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\f' || c == '\r'; }

// The second whitespace-separated token of the first line.
std::optional<std::string_view> second_token(std::string_view head) {
  // Without a line break, find gives npos and substr takes the whole text. "HTTP/1.1 200 OK"
  // yields "200".
  const std::size_t line_end = head.find('\n');
  std::string_view line = head.substr(0, line_end);
  int token = 0;
  std::size_t i = 0;
  while (i < line.size()) {
    while (i < line.size() && is_ascii_space(line[i])) ++i;
    const std::size_t start = i;
    while (i < line.size() && !is_ascii_space(line[i])) ++i;
    // An empty run, left when blanks end the line, is not counted as a token.
    if (i > start && ++token == 2) return line.substr(start, i - start);
  }
  return std::nullopt;
}
}  // namespace

std::expected<HttpResponse, std::string> read_http_response(
    int fd, std::chrono::steady_clock::time_point deadline) {
  std::string bytes;
  char buffer[8192];
  for (;;) {
    auto n = receive_some(fd, buffer, sizeof buffer, deadline);
    if (!n) return std::unexpected(n.error());
    if (*n == 0) break;
    // Compared before appending, so the collected text never grows past the limit; a response of
    // exactly that size is still accepted.
    if (bytes.size() + *n > kMaxHttpResponseBytes) {
      return std::unexpected(std::string("HTTP response exceeds 128 MiB"));
    }
    bytes.append(buffer, *n);
  }
  const std::size_t head_end = bytes.find("\r\n\r\n");
  if (head_end == std::string::npos)
    return std::unexpected(std::string("Missing HTTP response headers"));
  const std::string_view head(bytes.data(), head_end);
  // Only the head has to be UTF-8; the body is passed on unchecked. The status may be any number
  // up to 65535, and judging it is left to the caller.
  const auto token = json::is_valid_utf8(head) ? second_token(head) : std::nullopt;
  const auto status = token ? parse_u16_decimal(*token) : std::nullopt;
  if (!status) return std::unexpected(std::string("Invalid HTTP response status"));
  return HttpResponse{*status, bytes.substr(head_end + 4)};
}

std::expected<PinnedDesktop, std::string> probe_desktop_health(
    std::uint16_t port, const std::optional<std::string>& expected_instance) {
  // No window has such an id, and it must not reach the request head.
  if (expected_instance && !is_instance_text(*expected_instance)) {
    return std::unexpected(std::string(kInstanceChanged));
  }
  auto fd = connect_loopback(port, kConnectTimeout);
  if (!fd) {
    return std::unexpected("Cannot reach DORVEK on port " + std::to_string(port) + ": " +
                           fd.error());
  }
  if (auto set = set_read_timeout(fd->get(), kHealthReadTimeout); !set) {
    return std::unexpected(set.error());
  }
  // A window names its instance only to a caller that already holds it.
  std::string request = "GET /health HTTP/1.1\r\nHost: 127.0.0.1:" + std::to_string(port) + "\r\n";
  if (expected_instance) request += "X-DORVEK-Instance: " + *expected_instance + "\r\n";
  request += "Connection: close\r\n\r\n";
  if (auto sent = send_all(fd->get(), request); !sent) return std::unexpected(sent.error());
  // This deadline covers the whole response, however many pieces it comes in, whereas the socket
  // time-out set above limits a single receive. It starts only after the request is sent.
  auto response =
      read_http_response(fd->get(), std::chrono::steady_clock::now() + kHealthReadTimeout);
  if (!response) return std::unexpected(response.error());
  // Handled before the body is parsed, so a 409 need not carry JSON to be reported as a changed
  // instance.
  if (response->status == 409 && expected_instance)
    return std::unexpected(std::string(kInstanceChanged));
  auto body = json::parse_json_text(response->body);
  if (!body) return std::unexpected(std::string("Unrecognized DORVEK health response."));
  const JsonValue* instance = body->find("instance");
  const std::string* id = instance ? instance->as_string() : nullptr;
  const JsonValue* server = body->find("server");
  const bool is_dorvek = server && server->as_string() && *server->as_string() == "dorvek-mcp";
  // Must come before the id check below, which would otherwise blame an unsupported desktop. It
  // applies only when the member is absent; an "instance" that is present but not a string falls
  // through to that check.
  if (!instance && !expected_instance && response->status == 200 && is_dorvek) {
    return std::unexpected("The DORVEK desktop on port " + std::to_string(port) +
                           " keeps its instance id private. Set DORVEK_MCP_INSTANCE to the "
                           "window's instance id.");
  }
  if (!id || !is_instance_text(*id)) {
    return std::unexpected(std::string(
        "This desktop does not support instance-pinned MCP. Use the current desktop build."));
  }
  // The answered id is compared again even though the expected one was sent, so a window that
  // ignores the header and answers 200 with another id is still refused.
  const bool ours =
      response->status == 200 && is_dorvek && (!expected_instance || *expected_instance == *id);
  if (!ours) return std::unexpected(std::string(kInstanceChanged));
  return PinnedDesktop{*id, port};
}

}  // namespace dorvek::mcp
