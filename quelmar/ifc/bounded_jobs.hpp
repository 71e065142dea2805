#pragma once

// Jobs that may run in any order and at the same time, on the pool beside
// the thread that adds them: the conversion's counts over each piece of a
// partition, which add up alike whichever piece finishes first. At most
// `window` jobs, or jobs of `budget` bytes (each job names the bytes it
// holds), are under way once `add` returns; past either, the adding thread
// waits for those under way (on a single thread they run there, while it
// waits), as it does after a job past the budget alone.

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <utility>

#include <oneapi/tbb/task_group.h>

namespace quelmar {

class BoundedJobs {
 public:
  explicit BoundedJobs(std::size_t window, std::size_t budget = SIZE_MAX)
      : window_(window == 0 ? 1 : window), budget_(budget) {}
  ~BoundedJobs() { wait(); }
  BoundedJobs(const BoundedJobs&) = delete;
  BoundedJobs& operator=(const BoundedJobs&) = delete;

  void add(std::function<void()> job, std::size_t bytes = 0) {
    if (under_way_.load() >= window_ || held_bytes_.load() + bytes > budget_) wait();
    ++under_way_;
    held_bytes_ += bytes;
    group_.run([this, job = std::move(job), bytes] {
      job();
      held_bytes_ -= bytes;
      --under_way_;
    });
    if (bytes > budget_) wait();
  }

  // Every job added so far has run.
  void wait() { group_.wait(); }

 private:
  std::size_t window_;
  std::size_t budget_;
  std::atomic<std::size_t> under_way_{0};
  std::atomic<std::size_t> held_bytes_{0};
  tbb::task_group group_;
};

}  // namespace quelmar
