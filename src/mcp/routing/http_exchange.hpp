#pragma once

// The client side of the loopback HTTP exchange with a window: reading its
// one response and the health probe that pins a session to an instance.

#include <chrono>
#include <cstdint>
#include <expected>
#include <optional>
#include <string>

namespace dorvek::mcp {

struct HttpResponse {
  std::uint16_t status = 0;
  std::string body;
};

// A reply larger than this is refused rather than held in memory.
inline constexpr std::size_t kMaxHttpResponseBytes = std::size_t{128} << 20;

// Everything until the peer closes (or `deadline` passes): the status of the
// first line and the bytes after the blank line. Header lines are not read.
std::expected<HttpResponse, std::string> read_http_response(
    int fd, std::chrono::steady_clock::time_point deadline);

struct PinnedDesktop {
  std::string instance;
  std::uint16_t port = 0;
};

// GET /health on 127.0.0.1:port: the window's instance id when it is a
// DORVEK endpoint (and, when given, the expected instance). The expected
// instance is sent as X-DORVEK-Instance, since a window names its id only to
// a caller that holds it; without one, a current window cannot be pinned.
std::expected<PinnedDesktop, std::string> probe_desktop_health(
    std::uint16_t port, const std::optional<std::string>& expected_instance);

}  // namespace dorvek::mcp
