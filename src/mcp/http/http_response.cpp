/*
 * Builds an HTTP/1.1 response and writes it to a socket. Each response states its body length,
 * forbids caching and announces that the connection closes. The writers return nothing, so a
 * failed send is not reported to the caller.
 */
#include "src/mcp/http/http_response.hpp"

#include <string>

#include "src/mcp/routing/loopback_socket.hpp"
#include "src/mcp/rpc/json_text.hpp"

namespace dorvek::mcp {

namespace {

std::string http_response_head(std::string_view status, std::string_view content_type,
                               std::size_t body_size) {
  std::string head;
  head.reserve(160);
  head += "HTTP/1.1 ";
  head += status;
  head += "\r\nContent-Type: ";
  head += content_type;
  head += "\r\nContent-Length: ";
  head += std::to_string(body_size);
  head += "\r\nCache-Control: no-store\r\n";
  // The status is the code with its reason text, so the prefix selects it. HTTP requires an Allow
  // header with 405.
  if (status.starts_with("405")) head += "Allow: POST, OPTIONS\r\n";
  if (status.starts_with("503"))
    head += "Retry-After: " + std::to_string(kBusyRetrySeconds) + "\r\n";
  head += "Connection: close\r\n\r\n";
  return head;
}

}  // namespace

std::string http_response_bytes(std::string_view status, std::string_view content_type,
                                std::string_view body) {
  std::string bytes = http_response_head(status, content_type, body.size());
  bytes += body;
  return bytes;
}

void write_http_response(int fd, std::string_view status, std::string_view content_type,
                         std::string_view body) {
  // A body up to 64 KiB is joined to its head for one send; a larger one is sent from the caller's
  // memory without being copied.
  if (body.size() <= 65536) {
    static_cast<void>(send_all(fd, http_response_bytes(status, content_type, body)));
    return;
  }
  if (send_all(fd, http_response_head(status, content_type, body.size()))) {
    static_cast<void>(send_all(fd, body));
  }
}

void write_json_http_response(int fd, std::string_view status, const json::JsonValue& value) {
  write_http_response(fd, status, "application/json", compact_json(value));
}

}  // namespace dorvek::mcp
