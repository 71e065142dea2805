#pragma once

// The threads that serve whole requests. A thread whose connection ended
// waits a while for the next one instead of ending: a client that connects
// again soon (a plug-in command after another, an agent's next call) is
// served by a thread already running, not by one that must first be made
// and then wait to be scheduled, which on a busy machine costs more than the
// rest of the exchange.

#include <chrono>
#include <cstddef>
#include <functional>
#include <memory>

namespace dorvek::mcp {

class ConnectionWorkers {
 public:
  // At most `max_idle` threads wait, each for at most `idle_time`.
  ConnectionWorkers(std::size_t max_idle, std::chrono::milliseconds idle_time);
  // The waiting threads end at once; those serving a connection end with it.
  ~ConnectionWorkers();
  ConnectionWorkers(const ConnectionWorkers&) = delete;
  ConnectionWorkers& operator=(const ConnectionWorkers&) = delete;

  // Runs `job` on a waiting thread, else on a new one. False when no thread
  // could be made: the job was not run and is dropped.
  bool run(std::function<void()> job);

  // Threads waiting for a job now.
  std::size_t idle() const;

  struct Shared;

 private:
  std::shared_ptr<Shared> shared_;
};

}  // namespace dorvek::mcp
