/*
 * Looks after sockets whose answer is already decided: it sends what is unsent, ends the sending
 * side, then reads and discards input until the client closes or a deadline passes. A caller adds
 * a socket, lets append_poll_fds list the descriptors, polls, and passes the results to update in
 * the same order. Sends and reads never block.
 */
#include "src/mcp/http/closing_connections.hpp"

#include <algorithm>
#include <cerrno>

#include <sys/socket.h>

namespace dorvek::mcp {

namespace {

// Reads per poll wake-up and connection: a client that floods its socket
// cannot keep the listener reading for it alone.
constexpr int kMaxDrainReads = 8;

}  // namespace

// True means the entry should stay, either because the socket is full for now or because all was
// sent; false means the connection failed.
bool ClosingConnections::send_rest(Closing& closing) {
  while (!closing.unsent.empty()) {
    // MSG_NOSIGNAL turns a write to a closed connection into an error return; otherwise SIGPIPE
    // could end the process.
    const ssize_t n = ::send(closing.socket.get(), closing.unsent.data(), closing.unsent.size(),
                             MSG_DONTWAIT | MSG_NOSIGNAL);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) return true;
    if (n <= 0) return false;  // the client is gone
    closing.unsent.erase(0, static_cast<std::size_t>(n));
  }
  // Our end of the exchange: the client sees the answer end here.
  ::shutdown(closing.socket.get(), SHUT_WR);
  return true;
}

// Input is read only to be thrown away: closing a TCP socket with unread data can send a reset
// that destroys the answer before the client reads it. One call takes at most 8 * 8192 = 65,536
// bytes.
bool ClosingConnections::drain(Closing& closing) {
  char scratch[8192];
  for (int i = 0; i < kMaxDrainReads; ++i) {
    const ssize_t n = ::recv(closing.socket.get(), scratch, sizeof scratch, MSG_DONTWAIT);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) return true;
    if (n <= 0) return false;  // the client closed (or failed): nothing left to reset
  }
  return true;
}

void ClosingConnections::add(FdHandle socket, std::string answer, Clock::time_point drain_until) {
  // New entries go to the end, so the first is the oldest and gives up its place.
  if (full() && !closing_.empty()) closing_.erase(closing_.begin());
  Closing closing{std::move(socket), std::move(answer), drain_until};
  if (send_rest(closing)) closing_.push_back(std::move(closing));
}

void ClosingConnections::append_poll_fds(std::vector<pollfd>& fds) const {
  for (const Closing& closing : closing_) {
    // Input is awaited only once nothing is left to send.
    const short events = closing.unsent.empty() ? POLLIN : POLLOUT;
    fds.push_back(pollfd{closing.socket.get(), events, 0});
  }
}

void ClosingConnections::update(std::span<const pollfd> polled, Clock::time_point now) {
  // Results match entries by index alone, so no entry may be removed between listing and this
  // call. Entries appended since then have no result yet.
  const std::size_t count = std::min(polled.size(), closing_.size());
  std::vector<bool> done(closing_.size(), false);
  for (std::size_t i = 0; i < count; ++i) {
    Closing& closing = closing_[i];
    const short revents = polled[i].revents;
    if (revents & (POLLERR | POLLNVAL)) {
      done[i] = true;
    } else if (!closing.unsent.empty()) {
      if (revents & (POLLOUT | POLLHUP)) done[i] = !send_rest(closing);
    } else if (revents & (POLLIN | POLLHUP)) {
      done[i] = !drain(closing);
    }
  }
  for (std::size_t i = 0; i < closing_.size(); ++i) {
    // Applies to every entry, polled or not, so a silent client cannot hold a socket past its
    // deadline.
    if (now >= closing_[i].drain_until) done[i] = true;
  }
  std::size_t kept = 0;
  for (std::size_t i = 0; i < closing_.size(); ++i) {
    if (!done[i]) closing_[kept++] = std::move(closing_[i]);
  }
  closing_.erase(closing_.begin() + static_cast<std::ptrdiff_t>(kept), closing_.end());
}

// The earliest deadline, or nothing when no socket is held.
std::optional<ClosingConnections::Clock::time_point> ClosingConnections::next_deadline() const {
  std::optional<Clock::time_point> next;
  for (const Closing& closing : closing_) {
    if (!next || closing.drain_until < *next) next = closing.drain_until;
  }
  return next;
}

}  // namespace dorvek::mcp
