#pragma once

// The window's background jobs and their one poll. A job is started through
// `start_job` (start_job.hpp) with the work that runs off the interface
// thread and the collector that takes its result on it; the board's `poll`,
// once per frame, runs the collector of every job that ended. The window
// keeps a `JobHandle` where it needs to know that a job still runs, show
// its progress or cancel it.

#include <chrono>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace dorvek {

class JobCore;

class JobHandle {
 public:
  JobHandle() = default;
  explicit JobHandle(std::shared_ptr<JobCore> core) : core_(std::move(core)) {}

  // Started, and neither collected nor cancelled yet.
  bool active() const;
  explicit operator bool() const { return active(); }
  const std::string& name() const;
  std::uint8_t progress() const;
  // The work has returned (its result may still wait for the poll).
  bool ended() const;
  void wait() const;
  bool wait_for(std::chrono::milliseconds timeout) const;
  // Asks the work to stop and drops its result: its collector never runs.
  void cancel();
  // Forgets the job (the board still collects it).
  void reset() { core_.reset(); }
  // Why the job's thread could not be started; empty otherwise.
  const std::string& start_error() const;
  bool operator==(const JobHandle& other) const { return core_ == other.core_; }

 private:
  std::shared_ptr<JobCore> core_;
};

class JobBoard {
 public:
  JobBoard() = default;
  // Drops every job per its options: waits for those that must end (saves).
  ~JobBoard();
  JobBoard(const JobBoard&) = delete;
  JobBoard& operator=(const JobBoard&) = delete;
  // Only an empty board moves (its owner is made by value before it runs
  // anything): collectors hold their owner's address.
  JobBoard(JobBoard&& other) noexcept;
  JobBoard& operator=(JobBoard&& other) noexcept;

  JobHandle add(std::shared_ptr<JobCore> core);
  // On the interface thread, once per frame: runs the collector of each job
  // that ended, in the order the jobs started. A collector may start jobs.
  void poll();
  // Jobs started and not yet done with.
  std::size_t size() const { return jobs_.size(); }
  // Blocks until every job that must be waited for has ended (quitting).
  void wait_for_kept();

 private:
  std::vector<std::shared_ptr<JobCore>> jobs_;
};

}  // namespace dorvek
