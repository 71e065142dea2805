#pragma once

// Jobs that must run one after another in the order they were added, run on
// the pool beside the thread that adds them: the conversion's own work on
// each piece of a partition goes on while the walk inflates and hands on
// the next pieces. At most `window` jobs, or jobs of `budget` bytes (each
// job names the bytes it holds while it waits), wait; one more waits for them
// all, as does a job past the budget alone (on a single thread the jobs run
// there, while it waits).

#include <cstddef>
#include <cstdint>
#include <deque>
#include <functional>
#include <mutex>
#include <utility>

#include <oneapi/tbb/task_group.h>

namespace quelmar {

class OrderedJobs {
 public:
  explicit OrderedJobs(std::size_t window, std::size_t budget = SIZE_MAX)
      : window_(window == 0 ? 1 : window), budget_(budget) {}
  ~OrderedJobs() { wait(); }
  OrderedJobs(const OrderedJobs&) = delete;
  OrderedJobs& operator=(const OrderedJobs&) = delete;

  void add(std::function<void()> job, std::size_t bytes = 0) {
    bool full = false;
    {
      const std::lock_guard lock(mutex_);
      queue_.push_back({std::move(job), bytes});
      queued_bytes_ += bytes;
      full = queue_.size() > window_ || queued_bytes_ > budget_;
      if (!running_) {
        running_ = true;
        group_.run([this] { drain(); });
      }
    }
    if (full) wait();
  }

  // Every job added so far has run.
  void wait() { group_.wait(); }

 private:
  void drain() {
    for (;;) {
      std::function<void()> job;
      {
        const std::lock_guard lock(mutex_);
        if (queue_.empty()) {
          running_ = false;
          return;
        }
        job = std::move(queue_.front().job);
        queued_bytes_ -= queue_.front().bytes;
        queue_.pop_front();
      }
      job();
    }
  }

  struct Queued {
    std::function<void()> job;
    std::size_t bytes = 0;
  };
  std::size_t window_;
  std::size_t budget_;
  std::mutex mutex_;
  std::deque<Queued> queue_;
  std::size_t queued_bytes_ = 0;
  bool running_ = false;
  tbb::task_group group_;
};

}  // namespace quelmar
