/*
 * Runs jobs on detached threads and reuses a thread whose job has ended. run() queues a job only
 * when a waiting thread is free for it, and otherwise starts a thread with it. The threads hold
 * the mutex-guarded state by shared_ptr, so one still busy when the owner is destroyed can go on
 * using it.
 */
#include "src/mcp/http/connection_workers.hpp"

#include <condition_variable>
#include <deque>
#include <mutex>
#include <system_error>
#include <thread>
#include <utility>

#include <pthread.h>

namespace dorvek::mcp {

struct ConnectionWorkers::Shared {
  std::size_t max_idle = 0;
  std::chrono::milliseconds idle_time{0};
  mutable std::mutex mutex;
  std::condition_variable ready;
  std::deque<std::function<void()>> jobs;
  std::size_t idle = 0;
  bool stopping = false;
};

namespace {

void work(std::shared_ptr<ConnectionWorkers::Shared> shared, std::function<void()> job) {
  ::pthread_setname_np(::pthread_self(), "dorvek-mcp-conn");
  for (;;) {
    job();
    job = nullptr;  // what the job held goes now, not when the next one comes
    std::unique_lock lock(shared->mutex);
    if (shared->stopping || shared->idle >= shared->max_idle) return;
    ++shared->idle;
    const bool woken = shared->ready.wait_for(
        lock, shared->idle_time, [&] { return !shared->jobs.empty() || shared->stopping; });
    --shared->idle;
    // The wait tests its condition once more at the timeout, so a job queued at the last moment is
    // still taken.
    if (!woken || shared->jobs.empty()) return;
    job = std::move(shared->jobs.front());
    shared->jobs.pop_front();
  }
}

}  // namespace

ConnectionWorkers::ConnectionWorkers(std::size_t max_idle, std::chrono::milliseconds idle_time)
    : shared_(std::make_shared<Shared>()) {
  shared_->max_idle = max_idle;
  shared_->idle_time = idle_time;
}

ConnectionWorkers::~ConnectionWorkers() {
  {
    std::lock_guard lock(shared_->mutex);
    shared_->stopping = true;
  }
  shared_->ready.notify_all();
}

bool ConnectionWorkers::run(std::function<void()> job) {
  {
    // A woken thread counts as idle until it has the lock again, hence the comparison with the
    // queue: with three idle and two queued, one more job is queued and the next gets a new
    // thread.
    std::lock_guard lock(shared_->mutex);
    // Every waiting thread not yet claimed by a queued job takes one.
    if (shared_->idle > shared_->jobs.size()) {
      shared_->jobs.push_back(std::move(job));
      shared_->ready.notify_one();
      return true;
    }
  }
  try {
    std::thread(work, shared_, std::move(job)).detach();
  } catch (const std::system_error&) {
    return false;
  }
  return true;
}

std::size_t ConnectionWorkers::idle() const {
  std::lock_guard lock(shared_->mutex);
  return shared_->idle;
}

}  // namespace dorvek::mcp
