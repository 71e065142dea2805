#pragma once

// Reading one HTTP/1.1 request from a window's loopback connection, with every
// limit enforced while reading and before anything is stored: 8 KiB request
// line, 64 KiB of headers (and of trailers), 128-byte chunk-size lines and a
// 16 MiB body.

#include <chrono>
#include <cstdint>
#include <expected>
#include <string>

#include "src/mcp/modern/modern_request.hpp"

namespace dorvek::mcp {

inline constexpr std::size_t kMaxRequestLineBytes = 8192;
inline constexpr std::size_t kMaxHeaderBlockBytes = 65536;
inline constexpr std::size_t kMaxChunkSizeLineBytes = 128;
inline constexpr std::size_t kMaxRequestBodyBytes = std::size_t{16} << 20;

struct HttpRequest {
  std::string method;
  std::string target;
  std::string path;  // the target before the first "?"
  std::string version;
  HttpHeaderTable headers;
  std::string body;
};

enum class HttpRefusal : std::uint8_t {
  Malformed,  // 400 "Malformed or incomplete HTTP request"
  TooLarge,   // 413 "MCP request exceeds 16 MiB"
};

struct HttpReadLimits {
  // Each read waits at most this long.
  std::chrono::milliseconds read_timeout{5000};
  // The whole request must have arrived by then, so a client that trickles
  // bytes cannot hold a connection thread for long.
  std::chrono::milliseconds request_timeout{30000};
  // The request line and headers of every connection must have arrived this
  // long after it was accepted, however the bytes come: the key is in the
  // headers, so a client that does not hold it (idle, or trickling a byte at
  // a time) is closed by then instead of holding a connection slot. A
  // request without the key must be whole by then too.
  std::chrono::milliseconds head_timeout{800};
};

// Reads through one 8 KiB buffer from a blocking socket. The head (request
// line and headers) and the body are read in two steps, so that a caller can
// refuse a request by its headers before it takes in a byte of its body.
class HttpRequestReader {
 public:
  // `received` holds the bytes already taken from the socket (the listener
  // reads the head before the connection gets its thread); they are read
  // first, as if they were still in the socket.
  HttpRequestReader(int fd, const HttpReadLimits& limits, std::string received = {});

  // Brings the deadline for the whole request forward to `deadline` (never
  // back).
  void end_by(std::chrono::steady_clock::time_point deadline);

  // The request line and headers; the body stays unread.
  std::expected<HttpRequest, HttpRefusal> read_head();
  // The body the head announces: a Content-Length up to 16 MiB goes into a
  // buffer reserved once at that length, a chunked body is bounded by the
  // same total as it arrives. Call once, after read_head().
  std::expected<void, HttpRefusal> read_body(HttpRequest& request);
  // Both steps.
  std::expected<HttpRequest, HttpRefusal> read_request();

 private:
  bool fill();
  // One line of at most `limit` bytes with its CR LF (removed), valid UTF-8.
  bool read_line(std::size_t limit, std::string& line);
  bool read_exact(std::size_t count, std::string& out);
  std::expected<void, HttpRefusal> read_headers(HttpRequest& request);
  std::expected<void, HttpRefusal> read_chunked_body(std::string& body);
  bool skip_trailers();

  int fd_;
  HttpReadLimits limits_;
  std::chrono::steady_clock::time_point deadline_;
  std::string received_;
  std::size_t received_pos_ = 0;
  char buffer_[8192];
  std::size_t pos_ = 0;
  std::size_t len_ = 0;
};

}  // namespace dorvek::mcp
