#pragma once

// Jobs that must run one after another in the order they were added, run on
// the pool beside the thread that adds them: the conversion's own work on
// each piece of a partition goes on while the walk inflates and hands on
// the next pieces. At most `window` jobs wait; one more waits for them all
// (on a single thread the jobs run there, while it waits).

#include <cstddef>
#include <deque>
#include <functional>
#include <mutex>
#include <utility>

#include <oneapi/tbb/task_group.h>

namespace quelmar {

class OrderedJobs {
 public:
  explicit OrderedJobs(std::size_t window) : window_(window == 0 ? 1 : window) {}
  ~OrderedJobs() { wait(); }
  OrderedJobs(const OrderedJobs&) = delete;
  OrderedJobs& operator=(const OrderedJobs&) = delete;

  void add(std::function<void()> job) {
    bool full = false;
    {
      const std::lock_guard lock(mutex_);
      queue_.push_back(std::move(job));
      full = queue_.size() > window_;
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
        job = std::move(queue_.front());
        queue_.pop_front();
      }
      job();
    }
  }

  std::size_t window_;
  std::mutex mutex_;
  std::deque<std::function<void()>> queue_;
  bool running_ = false;
  tbb::task_group group_;
};

}  // namespace quelmar
