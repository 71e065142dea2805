/*
 * Collects request heads from many sockets on the calling thread, with reads that do not block. A
 * connection enters through add() and sits in pending_ until its head ends, fails or runs out of
 * time; finish() then moves its socket to arrived_ or failed_, for the take functions to hand
 * over. One round is append_poll_fds(), poll(), update() and then the take functions. Sockets and
 * poll results are matched by index, so pending_ must not change between the first and the third.
 */
#include "src/mcp/http/pending_heads.hpp"

#include <algorithm>
#include <cerrno>
#include <utility>

#include <sys/socket.h>

#include "src/mcp/http/request_head.hpp"

namespace dorvek::mcp {

namespace {

constexpr std::size_t kReadChunk = 8192;

}  // namespace

PendingHeads::PendingHeads(std::size_t capacity, std::chrono::milliseconds head_timeout,
                           std::shared_ptr<const std::string> key)
    : capacity_(capacity), head_timeout_(head_timeout), key_(std::move(key)) {}

PendingHeads::Progress PendingHeads::read_more(Pending& pending) {
  for (;;) {
    const std::size_t searched = pending.received.size();
    // Never more than a head can hold: the rest stays in the socket for the
    // connection's own reader.
    const std::size_t room = kMaxRequestHeadBytes - searched;
    if (room == 0) return Progress::Failed;
    const std::size_t chunk = std::min(kReadChunk, room);
    // Grown by doubling, but never past what a head can hold.
    if (searched + chunk > pending.received.capacity()) {
      pending.received.reserve(std::min(
          kMaxRequestHeadBytes, std::max(searched + chunk, 2 * pending.received.capacity())));
    }
    pending.received.resize(searched + chunk);
    const ssize_t n =
        ::recv(pending.socket.get(), pending.received.data() + searched, chunk, MSG_DONTWAIT);
    // Cuts the buffer back to the bytes that came, also after an error, so that its size stays the
    // count of bytes read and the next search starts in the right place.
    pending.received.resize(searched + (n > 0 ? static_cast<std::size_t>(n) : 0));
    if (n < 0 && errno == EINTR) continue;
    if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) return Progress::Waiting;
    if (n <= 0) return Progress::Failed;  // closed before the head ended, or broken
    if (find_request_head_end(pending.received, searched)) return Progress::Arrived;
  }
}

void PendingHeads::finish(Pending& pending, Progress progress) {
  if (progress == Progress::Arrived) {
    const std::size_t end = *find_request_head_end(pending.received);
    // Only the head is searched, so a body sent along with it cannot supply the key line. This has
    // to run before the string is moved away below.
    const bool keyed =
        request_head_carries_key(std::string_view(pending.received).substr(0, end), *key_);
    arrived_.push_back(ArrivedHead{std::move(pending.socket), std::move(pending.received),
                                   pending.accepted_at, keyed});
  } else {
    const bool nothing_sent = progress == Progress::TimedOut && pending.received.empty();
    failed_.push_back(FailedHead{std::move(pending.socket), nothing_sent});
  }
}

void PendingHeads::add(FdHandle socket, Clock::time_point now) {
  Pending pending{std::move(socket), {}, now};
  const Progress progress = read_more(pending);
  if (progress == Progress::Waiting) {
    pending_.push_back(std::move(pending));
  } else {
    finish(pending, progress);
  }
}

// Gives an empty handle when nothing waits. The socket goes straight to the caller and does not
// show up in failed_.
FdHandle PendingHeads::take_oldest() {
  if (pending_.empty()) return FdHandle();
  FdHandle oldest = std::move(pending_.front().socket);
  pending_.erase(pending_.begin());
  return oldest;
}

void PendingHeads::append_poll_fds(std::vector<pollfd>& fds) const {
  for (const Pending& pending : pending_) fds.push_back(pollfd{pending.socket.get(), POLLIN, 0});
}

void PendingHeads::update(std::span<const pollfd> polled, Clock::time_point now) {
  const std::size_t count = std::min(polled.size(), pending_.size());
  std::size_t kept = 0;
  for (std::size_t i = 0; i < pending_.size(); ++i) {
    Pending& pending = pending_[i];
    Progress progress = Progress::Waiting;
    if (i < count && (polled[i].revents & (POLLIN | POLLHUP | POLLERR | POLLNVAL))) {
      progress = read_more(pending);
    }
    // Checked after the read, so a head completed in this very round counts as arrived even past
    // its deadline.
    if (progress == Progress::Waiting && now >= pending.accepted_at + head_timeout_) {
      progress = Progress::TimedOut;
    }
    if (progress == Progress::Waiting) {
      // Closes gaps in place and keeps the order: if the second of three is done, the third moves
      // to slot 1 and the erase drops slot 2.
      if (kept != i) pending_[kept] = std::move(pending);
      ++kept;
    } else {
      finish(pending, progress);
    }
  }
  pending_.erase(pending_.begin() + static_cast<std::ptrdiff_t>(kept), pending_.end());
}

std::vector<ArrivedHead> PendingHeads::take_arrived() { return std::exchange(arrived_, {}); }
std::vector<FailedHead> PendingHeads::take_failed() { return std::exchange(failed_, {}); }

std::optional<PendingHeads::Clock::time_point> PendingHeads::next_deadline() const {
  // Kept in the order they were accepted: the first waits longest.
  if (pending_.empty()) return std::nullopt;
  // One time-out holds for all entries, so the earliest accept also has the earliest deadline.
  return pending_.front().accepted_at + head_timeout_;
}

}  // namespace dorvek::mcp
