#pragma once

// Connections the listener answers itself, without a thread each: beyond the
// connection cap (503 with Retry-After) and when no whole request head came
// in time (400). The answer is written without blocking, our side is shut,
// and what the client still sends is read and dropped until it closes or the
// drain time ends, so that closing never resets a connection before the
// client has read its answer. The listener polls these sockets beside its own.

#include <chrono>
#include <cstddef>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include <poll.h>

#include "src/mcp/routing/loopback_socket.hpp"

namespace dorvek::mcp {

class ClosingConnections {
 public:
  using Clock = std::chrono::steady_clock;

  explicit ClosingConnections(std::size_t capacity) : capacity_(capacity) {}

  std::size_t size() const { return closing_.size(); }
  bool full() const { return closing_.size() >= capacity_; }

  // Sends `answer` (as far as the socket takes it now) and keeps the
  // connection until the client closes or `drain_until`. When all places are
  // taken, the connection answered longest ago is closed first.
  void add(FdHandle socket, std::string answer, Clock::time_point drain_until);

  // One entry per connection, in the order update() expects.
  void append_poll_fds(std::vector<pollfd>& fds) const;
  // Takes what poll() found for the entries append_poll_fds() gave (nothing
  // may be added in between) and closes the connections that are done.
  void update(std::span<const pollfd> polled, Clock::time_point now);

  std::optional<Clock::time_point> next_deadline() const;

 private:
  struct Closing {
    FdHandle socket;
    std::string unsent;
    Clock::time_point drain_until;
  };
  // False once the connection is done with (sent, drained or failed).
  static bool send_rest(Closing& closing);
  static bool drain(Closing& closing);

  std::size_t capacity_;
  std::vector<Closing> closing_;
};

}  // namespace dorvek::mcp
