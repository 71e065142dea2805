/*
 * Wraps the socket calls so that failures come back as the system's text instead of errno. A
 * connection is opened non-blocking to bound the wait, then switched to blocking for the send and
 * receive helpers. Those helpers take plain descriptors and never close them, so ownership stays
 * with the caller's FdHandle. Waits are measured against a steady_clock deadline that is
 * recalculated on each round, so an interrupted poll does not lengthen them.
 */
#include "src/mcp/routing/loopback_socket.hpp"

#include <system_error>

#include <arpa/inet.h>
#include <errno.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <openssl/crypto.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

namespace dorvek::mcp {

namespace {
std::unexpected<std::string> os_error(int error) {
  return std::unexpected(system_error_text(error));
}

// 1500 ms becomes 1 s and 500000 µs. A timeout of zero gives an all-zero timeval, which the socket
// options take as no time-out at all.
timeval to_timeval(std::chrono::milliseconds timeout) {
  timeval tv{};
  tv.tv_sec = static_cast<time_t>(timeout.count() / 1000);
  tv.tv_usec = static_cast<suseconds_t>((timeout.count() % 1000) * 1000);
  return tv;
}

int poll_timeout_ms(std::chrono::steady_clock::time_point deadline) {
  const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
      deadline - std::chrono::steady_clock::now());
  // A negative value would make poll wait without end, so a passed deadline becomes 0, which only
  // checks readiness. The cap below keeps the cast within int and one wait within 1000 seconds.
  if (left.count() <= 0) return 0;
  return left.count() > 1'000'000 ? 1'000'000 : static_cast<int>(left.count());
}
}  // namespace

FdHandle& FdHandle::operator=(FdHandle&& other) noexcept {
  // Without this test a self-move would close the descriptor that it is meant to keep.
  if (this != &other) {
    reset();
    fd_ = other.release();
  }
  return *this;
}

void FdHandle::reset() {
  if (fd_ >= 0) ::close(fd_);
  // Cleared so that a second reset, or the destructor, cannot close a number the process has since
  // reused for another file.
  fd_ = -1;
}

std::string system_error_text(int error) { return std::system_category().message(error); }

std::expected<FdHandle, std::string> connect_loopback(std::uint16_t port,
                                                      std::chrono::milliseconds timeout) {
  FdHandle fd(::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0));
  if (!fd.valid()) return os_error(errno);
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_port = htons(port);
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  if (::connect(fd.get(), reinterpret_cast<const sockaddr*>(&address), sizeof address) != 0) {
    // EINPROGRESS is the normal answer of a non-blocking connect. A connection that succeeds at
    // once skips the wait entirely.
    if (errno != EINPROGRESS) return os_error(errno);
    const auto deadline = std::chrono::steady_clock::now() + timeout;
    for (;;) {
      pollfd p{fd.get(), POLLOUT, 0};
      const int ready = ::poll(&p, 1, poll_timeout_ms(deadline));
      if (ready < 0 && errno == EINTR) continue;
      if (ready < 0) return os_error(errno);
      if (ready == 0) return os_error(ETIMEDOUT);
      break;
    }
    int error = 0;
    socklen_t length = sizeof error;
    // A failed attempt makes the socket writable too, so poll alone proves nothing; SO_ERROR holds
    // the real outcome, such as ECONNREFUSED.
    if (::getsockopt(fd.get(), SOL_SOCKET, SO_ERROR, &error, &length) != 0) return os_error(errno);
    if (error != 0) return os_error(error);
  }
  const int flags = ::fcntl(fd.get(), F_GETFL);
  // Back to blocking mode, since send_all treats EAGAIN as a failure and would give up as soon as
  // the send buffer filled.
  if (flags < 0 || ::fcntl(fd.get(), F_SETFL, flags & ~O_NONBLOCK) != 0) return os_error(errno);
  return fd;
}

std::expected<void, std::string> set_read_timeout(int fd, std::chrono::milliseconds timeout) {
  const timeval tv = to_timeval(timeout);
  if (::setsockopt(fd, SOL_SOCKET, SO_RCVTIMEO, &tv, sizeof tv) != 0) return os_error(errno);
  return {};
}

std::expected<void, std::string> set_write_timeout(int fd, std::chrono::milliseconds timeout) {
  const timeval tv = to_timeval(timeout);
  if (::setsockopt(fd, SOL_SOCKET, SO_SNDTIMEO, &tv, sizeof tv) != 0) return os_error(errno);
  return {};
}

std::expected<void, std::string> send_all(int fd, std::string_view bytes) {
  while (!bytes.empty()) {
    const ssize_t n = ::send(fd, bytes.data(), bytes.size(), MSG_NOSIGNAL);
    if (n < 0 && errno == EINTR) continue;
    // An expired write time-out also ends here, as EAGAIN; part of the bytes may already have been
    // sent.
    if (n < 0) return os_error(errno);
    bytes.remove_prefix(static_cast<std::size_t>(n));
  }
  return {};
}

std::expected<std::size_t, std::string> receive_some(
    int fd, char* buffer, std::size_t size, std::chrono::steady_clock::time_point deadline) {
  for (;;) {
    pollfd p{fd, POLLIN, 0};
    // Polling first means recv is entered only when data, the end of the stream or an error is
    // waiting, so the deadline holds on a blocking socket.
    const int ready = ::poll(&p, 1, poll_timeout_ms(deadline));
    if (ready < 0 && errno == EINTR) continue;
    if (ready < 0) return os_error(errno);
    if (ready == 0) return os_error(ETIMEDOUT);
    const ssize_t n = ::recv(fd, buffer, size, 0);
    if (n < 0 && errno == EINTR) continue;
    // A socket read time-out shorter than the deadline ends the wait too.
    if (n < 0) return os_error(errno == EAGAIN ? ETIMEDOUT : errno);
    return static_cast<std::size_t>(n);
  }
}

bool constant_time_equal(std::string_view a, std::string_view b) {
  // CRYPTO_memcmp takes one length for both texts, so unequal sizes must end here before it could
  // read past the shorter one.
  if (a.size() != b.size()) return false;
  return CRYPTO_memcmp(a.data(), b.data(), a.size()) == 0;
}

}  // namespace dorvek::mcp
