#pragma once

// Accepted connections whose request head is still arriving. The listener
// reads them itself, without a thread each, so that a connection takes one
// of the window's connection slots only once its whole head is in and it is
// known whether it carries the window's key. A head must be whole within
// the head time-out counted from the accept, however its bytes trickle in.

#include <chrono>
#include <cstddef>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include <poll.h>

#include "src/mcp/routing/loopback_socket.hpp"

namespace dorvek::mcp {

// A connection whose head is in, with every byte read from it so far (the
// head and perhaps the start of its body).
struct ArrivedHead {
  FdHandle socket;
  std::string received;
  std::chrono::steady_clock::time_point accepted_at;
  bool keyed = false;  // it carries the window's key
};

// A connection that can have no head: the head time ran out, the client
// closed before its head ended, or the head outgrew what a request may hold.
struct FailedHead {
  FdHandle socket;
  // The time ran out before the client sent a byte: a client that only
  // started late (a busy process opens its connection well before it
  // writes), to be told to come back rather than that its request was bad.
  bool nothing_sent = false;
};

class PendingHeads {
 public:
  using Clock = std::chrono::steady_clock;

  PendingHeads(std::size_t capacity, std::chrono::milliseconds head_timeout,
               std::shared_ptr<const std::string> key);

  std::size_t size() const { return pending_.size(); }
  bool full() const { return pending_.size() >= capacity_; }

  // Takes a connection just accepted and reads what it has sent already.
  void add(FdHandle socket, Clock::time_point now);
  // The connection that has waited longest, given up to make room.
  FdHandle take_oldest();

  // One entry per connection, in the order update() expects.
  void append_poll_fds(std::vector<pollfd>& fds) const;
  // Takes what poll() found for the entries append_poll_fds() gave (nothing
  // may be added in between), reads what came and ends the waits that are
  // over.
  void update(std::span<const pollfd> polled, Clock::time_point now);

  // Heads that are whole, and connections that can have none. Each call
  // hands over what came since the last.
  std::vector<ArrivedHead> take_arrived();
  std::vector<FailedHead> take_failed();

  std::optional<Clock::time_point> next_deadline() const;

 private:
  struct Pending {
    FdHandle socket;
    std::string received;
    Clock::time_point accepted_at;
  };
  enum class Progress { Waiting, Arrived, Failed, TimedOut };
  Progress read_more(Pending& pending);
  void finish(Pending& pending, Progress progress);

  std::size_t capacity_;
  std::chrono::milliseconds head_timeout_;
  std::shared_ptr<const std::string> key_;
  std::vector<Pending> pending_;
  std::vector<ArrivedHead> arrived_;
  std::vector<FailedHead> failed_;
};

}  // namespace dorvek::mcp
