#pragma once

// Client-side TCP on 127.0.0.1 for the MCP layers, and the small socket
// helpers the server side shares. Only the loopback address is ever used.

#include <chrono>
#include <cstdint>
#include <expected>
#include <string>
#include <string_view>

namespace dorvek::mcp {

// Owns a file descriptor and closes it.
class FdHandle {
 public:
  FdHandle() = default;
  explicit FdHandle(int fd) : fd_(fd) {}
  FdHandle(FdHandle&& other) noexcept : fd_(other.release()) {}
  FdHandle& operator=(FdHandle&& other) noexcept;
  FdHandle(const FdHandle&) = delete;
  FdHandle& operator=(const FdHandle&) = delete;
  ~FdHandle() { reset(); }

  int get() const { return fd_; }
  bool valid() const { return fd_ >= 0; }
  int release() {
    const int fd = fd_;
    fd_ = -1;
    return fd;
  }
  void reset();

 private:
  int fd_ = -1;
};

// The operating system's text for an errno value.
std::string system_error_text(int error);

// Connects to 127.0.0.1:port, giving up after `timeout`; the socket is
// blocking afterwards.
std::expected<FdHandle, std::string> connect_loopback(std::uint16_t port,
                                                      std::chrono::milliseconds timeout);

// SO_RCVTIMEO / SO_SNDTIMEO.
std::expected<void, std::string> set_read_timeout(int fd, std::chrono::milliseconds timeout);
std::expected<void, std::string> set_write_timeout(int fd, std::chrono::milliseconds timeout);

// Writes every byte, again after an interrupted or partial write; never
// raises SIGPIPE.
std::expected<void, std::string> send_all(int fd, std::string_view bytes);

// Reads into `buffer` once, waiting at most until `deadline`: the byte count
// (0 at the end of the stream) or the error text ("timed out" at the deadline).
std::expected<std::size_t, std::string> receive_some(
    int fd, char* buffer, std::size_t size, std::chrono::steady_clock::time_point deadline);

// Compares two texts in time that depends only on their lengths.
bool constant_time_equal(std::string_view a, std::string_view b);

}  // namespace dorvek::mcp
