/*
 * Sends one JSON request to the bridge over a loopback connection and turns the HTTP reply into a
 * JSON value or an error text. k7v_call builds the request, run_exchange connects, writes it and
 * reads until the bridge closes, and read_k7v_reply judges what came back; no connection outlives
 * its call. The socket does not block, so a step that cannot go on waits in wait_for, which
 * watches the cancel flag, the deadline and that step's own limit. The port override for tests is
 * the only state shared between calls.
 */
#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cstring>
#include <string>
#include <utility>

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include "src/app/mcp_live/k7v/k7v_client.hpp"
#include "src/json/document.hpp"
#include "src/json/writer.hpp"

namespace dorvek {

namespace {

// Zero means no override, and k7v_port() then gives kK7vPort. Relaxed access is enough because no
// other data depends on this number.
std::atomic<std::uint16_t> g_port_for_tests{0};

using Clock = std::chrono::steady_clock;
using std::chrono::milliseconds;

// No wait lasts longer than this, so the cancel flag and the deadline are
// looked at at least once a second.
constexpr milliseconds kSlice{1'000};

std::string system_text(int error) { return std::strerror(error); }

// Owns one descriptor and closes it once, which is why it cannot be copied. release() hands the
// descriptor on and leaves -1, which the destructor skips.
class Socket {
 public:
  explicit Socket(int fd) : fd_(fd) {}
  Socket(const Socket&) = delete;
  Socket& operator=(const Socket&) = delete;
  ~Socket() {
    if (fd_ >= 0) ::close(fd_);
  }
  int fd() const { return fd_; }
  int release() { return std::exchange(fd_, -1); }

 private:
  int fd_;
};

// Why a wait ended.
enum class Wait { Ready, TimedOut, Cancelled, Failed };

// Waits for `events` on `fd` for at most `limit`, in slices, stopping early on
// the cancel flag or the deadline. `error` gets errno on Failed.
Wait wait_for(int fd, short events, milliseconds limit, const K7vCallControl& control, int& error) {
  // The limit covers this one wait. Callers start a new wait after any progress, so a slow but
  // steady transfer is bounded only by the deadline.
  const Clock::time_point end = Clock::now() + limit;
  for (;;) {
    // Checked before the first poll, so a flag already raised ends the wait at once and wins over
    // a deadline that has passed too.
    if (control.cancel && control.cancel->load(std::memory_order_relaxed)) return Wait::Cancelled;
    const Clock::time_point now = Clock::now();
    if (control.deadline && now >= *control.deadline) return Wait::TimedOut;
    if (now >= end) return Wait::TimedOut;
    Clock::time_point slice_end = std::min(end, now + kSlice);
    if (control.deadline) slice_end = std::min(slice_end, *control.deadline);
    // Rounded up because poll takes whole milliseconds: 0.4 ms left would otherwise become 0, and
    // the loop would spin until the time was over.
    const auto wait = std::chrono::ceil<milliseconds>(slice_end - now);
    pollfd p{fd, events, 0};
    const int n = ::poll(&p, 1, static_cast<int>(wait.count()));
    if (n < 0) {
      if (errno == EINTR) continue;
      error = errno;
      return Wait::Failed;
    }
    // An error or hang-up is reported by the read or write that follows.
    if (n > 0) return Wait::Ready;
  }
}

std::string wait_text(Wait wait, int error) {
  switch (wait) {
    case Wait::TimedOut: return system_text(ETIMEDOUT);
    case Wait::Cancelled: return system_text(ECANCELED);
    case Wait::Failed: return system_text(error);
    case Wait::Ready: break;
  }
  return {};
}

// A connected socket, or the error: any failure to reach the bridge is the
// one text that tells the user to start Revit with the bridge; only a cancel
// or the batch's deadline say otherwise.
std::expected<int, std::string> connect_bridge(const K7vCallControl& control) {
  const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0);
  if (fd < 0) return std::unexpected(std::string(kK7vUnreachable));
  // Closes the descriptor on each early return below; on success release() passes it to the
  // caller.
  Socket guard(fd);
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_port = htons(k7v_port());
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  if (::connect(fd, reinterpret_cast<const sockaddr*>(&address), sizeof address) != 0) {
    if (errno != EINPROGRESS) return std::unexpected(std::string(kK7vUnreachable));
    int error = 0;
    const Wait wait = wait_for(fd, POLLOUT, control.timeouts.connect, control, error);
    if (wait == Wait::Cancelled) return std::unexpected(wait_text(wait, error));
    // wait_for reports TimedOut both for the connect limit and for the deadline. The clock is read
    // again to tell them apart, as only the former means that the bridge is unreachable.
    if (wait == Wait::TimedOut && control.deadline && Clock::now() >= *control.deadline)
      return std::unexpected(wait_text(wait, error));
    if (wait != Wait::Ready) return std::unexpected(std::string(kK7vUnreachable));
    // A writable socket only says that the attempt has ended. SO_ERROR tells how, for instance
    // with a refused connection.
    int status = 0;
    socklen_t size = sizeof status;
    if (::getsockopt(fd, SOL_SOCKET, SO_ERROR, &status, &size) != 0 || status != 0)
      return std::unexpected(std::string(kK7vUnreachable));
  }
  return guard.release();
}

std::expected<void, std::string> write_all(int fd, std::string_view bytes,
                                           const K7vCallControl& control) {
  while (!bytes.empty()) {
    // MSG_NOSIGNAL makes a closed peer an EPIPE error here; without it SIGPIPE would by default
    // end the process.
    const ssize_t n = ::send(fd, bytes.data(), bytes.size(), MSG_NOSIGNAL);
    if (n > 0) {
      bytes.remove_prefix(static_cast<std::size_t>(n));
      continue;
    }
    if (n < 0 && errno == EINTR) continue;
    if (n < 0 && errno != EAGAIN && errno != EWOULDBLOCK)
      return std::unexpected(system_text(errno));
    int error = 0;
    const Wait wait = wait_for(fd, POLLOUT, control.timeouts.write, control, error);
    if (wait != Wait::Ready) return std::unexpected(wait_text(wait, error));
  }
  return {};
}

// Everything until the bridge closes, but never more than one byte past the
// limit: that byte is enough to tell an oversized reply.
std::expected<std::string, std::string> read_until_close(int fd, const K7vCallControl& control) {
  constexpr std::size_t kMost = kK7vReplyLimit + 1;
  std::string reply;
  std::size_t used = 0;
  while (used < kMost) {
    // Grows only when full: 65,536 bytes, then double each time, cut off at kMost.
    if (reply.size() == used)
      reply.resize(std::min(kMost, std::max<std::size_t>(used * 2, 65'536)));
    const ssize_t n = ::recv(fd, reply.data() + used, reply.size() - used, 0);
    if (n > 0) {
      used += static_cast<std::size_t>(n);
      continue;
    }
    // An orderly close is the normal end of a reply. Content-Length is not consulted, so a reply
    // cut short shows up later as a JSON error.
    if (n == 0) break;
    if (errno == EINTR) continue;
    if (errno != EAGAIN && errno != EWOULDBLOCK) return std::unexpected(system_text(errno));
    int error = 0;
    const Wait wait = wait_for(fd, POLLIN, control.timeouts.read, control, error);
    if (wait != Wait::Ready) return std::unexpected(wait_text(wait, error));
  }
  reply.resize(used);
  return reply;
}

std::expected<std::string, std::string> run_exchange(std::string_view request,
                                                     const K7vCallControl& control) {
  auto fd = connect_bridge(control);
  if (!fd) return std::unexpected(std::move(fd.error()));
  Socket socket(*fd);
  if (auto written = write_all(socket.fd(), request, control); !written)
    return std::unexpected(std::move(written.error()));
  return read_until_close(socket.fd(), control);
}

}  // namespace

std::uint16_t k7v_port() {
  const std::uint16_t port = g_port_for_tests.load(std::memory_order_relaxed);
  return port != 0 ? port : kK7vPort;
}

void set_k7v_port_for_tests(std::uint16_t port) {
  g_port_for_tests.store(port, std::memory_order_relaxed);
}

K7vResult k7v_call(std::string_view method, const json::JsonObject& body,
                   const K7vCallControl& control) {
  // The body is written first because the header needs its length in bytes; a Cyrillic letter
  // counts as two.
  std::string json_body;
  json::JsonWriter writer(json_body, json::JsonLayout::Compact);
  writer.value(json::JsonValue(body));
  if (auto done = writer.finish(); !done) return std::unexpected(done.error().message);

  std::string request;
  request.reserve(160 + method.size() + json_body.size());
  request.append("POST /k7v/").append(method).append(" HTTP/1.1\r\n");
  request.append("Host: 127.0.0.1:").append(std::to_string(k7v_port())).append("\r\n");
  request.append("Content-Type: application/json\r\n");
  request.append("Content-Length: ").append(std::to_string(json_body.size())).append("\r\n");
  // read_until_close depends on this header: a bridge that kept the connection open would hold the
  // call until the read time-out.
  request.append("Connection: close\r\n\r\n");
  request.append(json_body);

  auto reply = run_exchange(request, control);
  if (!reply) return std::unexpected(std::move(reply.error()));
  return read_k7v_reply(method, *reply);
}

K7vResult read_k7v_reply(std::string_view method, std::string_view text) {
  if (text.size() > kK7vReplyLimit) return std::unexpected(std::string(kK7vTooLarge));

  const std::size_t blank = text.find("\r\n\r\n");
  if (blank == std::string::npos) return std::unexpected(std::string(kK7vMalformed));
  auto value = json::parse<json::JsonValue>(text.substr(blank + 4));
  if (!value) return std::unexpected(value.error().display());

  // A bridge that explains itself is believed whatever its status line says.
  if (const json::JsonValue* error = value->find("error"))
    if (const std::string* message = error->as_string())
      return std::unexpected("K7V " + std::string(method) + ": " + *message);
  // The space after 200 is part of the test, so "HTTP/1.1 2000" does not pass, and neither does
  // HTTP/1.0.
  if (text.starts_with("HTTP/1.1 200 ")) return std::move(*value);
  return std::unexpected("K7V отверг запрос " + std::string(method) + ".");
}

}  // namespace dorvek
