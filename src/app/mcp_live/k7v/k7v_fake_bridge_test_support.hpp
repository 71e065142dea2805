#pragma once

// A stand-in for the Revit bridge add-in, for tests: a server on a loopback
// port the system chooses, to which the client's calls go while it lives,
// that answers each request with the bytes a handler gives. It serves one
// connection at a time on its own thread.
//
// A test that relies on nobody listening on the bridge's fixed port holds
// `K7vPortLock`, an exclusive lock on a file named after the port, as the
// live checks' script does while it asks the editor for a native cut. The
// tests take it wherever they call the bridge, with a stand-in or without
// (several call first with none alive).

#include <atomic>
#include <cstdlib>
#include <functional>
#include <mutex>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/file.h>
#include <sys/socket.h>
#include <unistd.h>

#include "src/app/mcp_live/k7v/k7v_client.hpp"

namespace dorvek::testing {

class K7vPortLock {
 public:
  K7vPortLock() {
    fd_ = ::open("/tmp/dorvek-k7v-48884.lock", O_RDWR | O_CREAT | O_CLOEXEC, 0666);
    if (fd_ < 0 || ::flock(fd_, LOCK_EX) != 0) throw std::runtime_error("cannot lock the port");
  }
  K7vPortLock(const K7vPortLock&) = delete;
  K7vPortLock& operator=(const K7vPortLock&) = delete;
  ~K7vPortLock() { ::close(fd_); }

 private:
  int fd_ = -1;
};

struct FakeK7vRequest {
  std::string method;  // the path after "/k7v/"
  std::string raw;     // head and body exactly as received
  std::string body;
};

struct FakeK7vReply {
  std::string bytes;
  // Keep the connection open without answering until the client gives up.
  bool hang = false;
  // End with a reset instead of an orderly close.
  bool reset = false;
};

class FakeK7vBridge {
 public:
  using Handler = std::function<FakeK7vReply(const FakeK7vRequest&)>;

  // `read_requests` false: never read from a connection (a bridge that is
  // stuck before it reads anything).
  explicit FakeK7vBridge(Handler handler, bool read_requests = true)
      : handler_(std::move(handler)), read_requests_(read_requests) {
    // On a port the system chooses, which nothing else holds: the bridge's
    // fixed port lies in the system's range of outgoing ports, and another
    // test's connection once held it longer than any wait for it. Should
    // the system choose the fixed port itself, it is held while another is
    // chosen, so that the tests that rely on nobody there stay right.
    std::uint16_t port = 0;
    listener_ = listen_anywhere(port);
    if (port == kK7vPort) {
      const int fixed = listener_;
      listener_ = listen_anywhere(port);
      ::close(fixed);
    }
    if (listener_ < 0) throw std::runtime_error("cannot listen for the bridge");
    previous_port_ = k7v_port();
    set_k7v_port_for_tests(port);
    thread_ = std::thread([this] { serve(); });
  }
  FakeK7vBridge(const FakeK7vBridge&) = delete;
  FakeK7vBridge& operator=(const FakeK7vBridge&) = delete;
  ~FakeK7vBridge() {
    set_k7v_port_for_tests(previous_port_ == kK7vPort ? 0 : previous_port_);
    stop_ = true;
    thread_.join();
    ::close(listener_);
  }

  std::vector<FakeK7vRequest> requests() const {
    std::lock_guard lock(mutex_);
    return requests_;
  }

 private:
  // A socket listening on a loopback port the system chose, and the port;
  // -1 where it cannot be had.
  static int listen_anywhere(std::uint16_t& port) {
    const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (fd < 0) return -1;
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_port = 0;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t size = sizeof address;
    if (::bind(fd, reinterpret_cast<const sockaddr*>(&address), sizeof address) != 0 ||
        ::getsockname(fd, reinterpret_cast<sockaddr*>(&address), &size) != 0 ||
        ::listen(fd, 8) != 0) {
      ::close(fd);
      return -1;
    }
    port = ntohs(address.sin_port);
    return fd;
  }

  bool wait_readable(int fd) const {
    while (!stop_) {
      pollfd p{fd, POLLIN, 0};
      if (::poll(&p, 1, 20) > 0) return true;
    }
    return false;
  }

  void serve() {
    while (wait_readable(listener_)) {
      const int fd = ::accept4(listener_, nullptr, nullptr, SOCK_CLOEXEC);
      if (fd < 0) continue;
      answer(fd);
    }
  }

  // Head up to the blank line, then as many body bytes as it announces.
  bool read_request(int fd, FakeK7vRequest& request) const {
    std::string& raw = request.raw;
    std::size_t head_end = std::string::npos;
    std::size_t length = 0;
    char buffer[65'536];
    for (;;) {
      if (head_end == std::string::npos) {
        head_end = raw.find("\r\n\r\n");
        if (head_end != std::string::npos) {
          const std::size_t at = raw.find("Content-Length: ");
          if (at < head_end) length = std::strtoull(raw.c_str() + at + 16, nullptr, 10);
          const std::size_t path = raw.find("/k7v/");
          const std::size_t space = raw.find(' ', path);
          if (path != std::string::npos && space != std::string::npos)
            request.method = raw.substr(path + 5, space - path - 5);
        }
      }
      if (head_end != std::string::npos && raw.size() >= head_end + 4 + length) break;
      if (!wait_readable(fd)) return false;
      const ssize_t n = ::recv(fd, buffer, sizeof buffer, 0);
      if (n <= 0) return false;
      raw.append(buffer, static_cast<std::size_t>(n));
    }
    request.body = raw.substr(head_end + 4);
    return true;
  }

  void answer(int fd) {
    FakeK7vRequest request;
    if (!read_requests_) {
      while (!stop_ && ::poll(nullptr, 0, 20) == 0) {
      }
      ::close(fd);
      return;
    }
    if (!read_request(fd, request)) {
      ::close(fd);
      return;
    }
    const FakeK7vReply reply = handler_(request);
    {
      std::lock_guard lock(mutex_);
      requests_.push_back(request);
    }
    std::string_view rest = reply.bytes;
    while (!rest.empty()) {
      const ssize_t n = ::send(fd, rest.data(), rest.size(), MSG_NOSIGNAL);
      if (n <= 0) break;
      rest.remove_prefix(static_cast<std::size_t>(n));
    }
    if (reply.hang) {
      // Until the client closes its end (recv gives 0) or the test ends.
      char byte;
      while (wait_readable(fd) && ::recv(fd, &byte, 1, 0) > 0) {
      }
    }
    if (reply.reset) {
      const linger hard{1, 0};
      ::setsockopt(fd, SOL_SOCKET, SO_LINGER, &hard, sizeof hard);
    }
    ::close(fd);
  }

  Handler handler_;
  bool read_requests_;
  int listener_ = -1;
  std::uint16_t previous_port_ = kK7vPort;
  std::atomic<bool> stop_{false};
  std::thread thread_;
  mutable std::mutex mutex_;
  std::vector<FakeK7vRequest> requests_;
};

// A reply with the given status line and body and a plain header.
inline std::string k7v_reply(std::string_view status_line, std::string_view body) {
  std::string out(status_line);
  out.append("\r\nContent-Type: application/json\r\nConnection: close\r\n\r\n").append(body);
  return out;
}

}  // namespace dorvek::testing
