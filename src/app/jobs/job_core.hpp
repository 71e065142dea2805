#pragma once

// What a background job's two sides share. The work holds only its channel
// (stop request, percentage, result); the owner's core holds the channel,
// the thread and what to do with the result, so dropping the core (and
// joining the thread) never happens on the worker itself.

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <stop_token>
#include <string>
#include <thread>
#include <utility>

namespace dorvek {

// Where the work runs: a thread of its own (a dialog that waits for the
// user, a save that must be waited for) or the shared oneTBB pool.
enum class JobRunner : std::uint8_t { Thread, Pool };

// What dropping a job that has not ended does: let it end on its own (its
// result is dropped), ask it to stop first, or wait for it (a save must
// never be cut off half-way).
enum class JobDrop : std::uint8_t { Detach, Stop, Wait };

struct JobOptions {
  explicit JobOptions(std::string job_name, std::function<void()> wake_up = {})
      : name(std::move(job_name)), wake(std::move(wake_up)) {}
  JobOptions& on(JobRunner where) {
    runner = where;
    return *this;
  }
  JobOptions& when_dropped(JobDrop what) {
    drop = what;
    return *this;
  }
  JobOptions& waited_as(std::string text) {
    waited_for = std::move(text);
    return *this;
  }
  // Wakes the window once at `due` if the work has not ended by then (an
  // answer that is due even while the work goes on).
  JobOptions& wake_at(std::chrono::steady_clock::time_point due) {
    wake_due = due;
    return *this;
  }
  JobOptions& thread_named(std::string text) {
    thread_name = std::move(text);
    return *this;
  }
  // What the job answers when its work throws (translated by the caller,
  // on the interface thread); the generic text if empty.
  JobOptions& refused_as(std::string text) {
    refusal = std::move(text);
    return *this;
  }

  // The job as the window names it (the status line, the log).
  std::string name;
  // Makes the interface thread run a frame soon; called from the worker
  // after each change of the percentage and once the result is in.
  std::function<void()> wake;
  JobRunner runner = JobRunner::Thread;
  JobDrop drop = JobDrop::Detach;
  // What the log says when a drop waits ("the save of X"); the name if empty.
  std::string waited_for;
  std::optional<std::chrono::steady_clock::time_point> wake_due;
  // The worker thread's name as the system shows it (at most 15 bytes).
  std::string thread_name = "dorvek-job";
  std::string refusal;
};

// The worker's side, shared with the core.
struct JobChannel {
  std::stop_source stop;
  std::atomic<std::uint8_t> percent{0};
  std::function<void()> wake;
  std::mutex mutex;
  std::condition_variable ended_signal;
  bool ended = false;   // the work returned (or threw) and its result is in place
  bool failed = false;  // the work threw: the collector gets the job's refusal
};

// What the work sees of its job.
class JobControl {
 public:
  explicit JobControl(JobChannel& channel) : channel_(channel) {}
  bool stop_requested() const { return channel_.stop.stop_requested(); }
  std::stop_token stop_token() const { return channel_.stop.get_token(); }
  // Stores the percentage; a change (of a job nobody stopped) wakes the window.
  void report_progress(std::uint8_t percent);

 private:
  JobChannel& channel_;
};

// The owner's side: one per job, kept by the board and the handles.
class JobCore {
 public:
  JobCore(JobOptions options, std::shared_ptr<JobChannel> channel);
  virtual ~JobCore();
  JobCore(const JobCore&) = delete;
  JobCore& operator=(const JobCore&) = delete;

  const std::string& name() const { return options_.name; }
  std::uint8_t progress() const { return channel_->percent.load(std::memory_order_relaxed); }
  // Neither collected nor cancelled: the window still waits for it.
  bool active() const { return !collected_ && !cancelled_ && start_error_.empty(); }
  bool ended() const;
  void wait() const;
  bool wait_for(std::chrono::milliseconds timeout) const;
  // Asks the work to stop; its result is dropped and never collected.
  void cancel();
  // Waits for the work and its thread (idempotent).
  void join();
  // On the interface thread: runs the collector once the work has ended.
  // True when the job is done with (collected, cancelled or never started).
  bool collect();
  const std::string& start_error() const { return start_error_; }
  // Dropping it waits for the work.
  bool kept() const { return options_.drop == JobDrop::Wait; }

  // Starts `body` per the options; a thread that cannot be started leaves
  // the reason in `start_error` and the job inactive.
  void launch(std::move_only_function<void()> body);

 protected:
  // Hands the result to the collector (called at most once, after the end).
  virtual void deliver() = 0;
  // The text a work that threw answers with, in the interface language.
  std::string refusal_text() const;
  std::shared_ptr<JobChannel> channel_;

 private:
  void watch_due(std::chrono::steady_clock::time_point due);
  JobOptions options_;
  std::thread thread_;
  bool collected_ = false;
  bool cancelled_ = false;
  std::string start_error_;
};

// Logs a work that ended by an exception (its collector then gets the
// job's refusal).
void note_job_exception(const std::string& name, const char* what);
// Marks the channel ended and wakes the window (unless the job was stopped).
void end_job(JobChannel& channel);

template <class T>
struct TypedJobChannel : JobChannel {
  std::optional<T> result;
};

template <class T>
class TypedJobCore final : public JobCore {
 public:
  TypedJobCore(JobOptions options, std::shared_ptr<TypedJobChannel<T>> channel,
               std::move_only_function<void(T)> collector,
               std::move_only_function<T(std::string)> refused)
      : JobCore(std::move(options), channel),
        typed_(std::move(channel)),
        collector_(std::move(collector)),
        refused_(std::move(refused)) {}

 private:
  void deliver() override {
    std::optional<T> result;
    bool failed = false;
    {
      const std::lock_guard lock(typed_->mutex);
      result = std::exchange(typed_->result, std::nullopt);
      failed = typed_->failed;
    }
    // A work that threw still answers, so that whoever waits for it (a
    // status line, a busy window, an agent's request) hears why.
    if (!result && failed) result.emplace(refused_(refusal_text()));
    if (result && collector_) collector_(std::move(*result));
  }
  std::shared_ptr<TypedJobChannel<T>> typed_;
  std::move_only_function<void(T)> collector_;
  std::move_only_function<T(std::string)> refused_;
};

}  // namespace dorvek
