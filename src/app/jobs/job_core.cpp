#include "src/app/jobs/job_core.hpp"

#include <system_error>

#include <pthread.h>
#include <tbb/task_arena.h>

#include "src/i18n/tr.hpp"
#include "src/log/log.hpp"

namespace dorvek {

void JobControl::report_progress(std::uint8_t percent) {
  // Readers report the same percentage many times over; only a change is
  // worth a frame of the window.
  if (channel_.percent.exchange(percent, std::memory_order_relaxed) == percent) return;
  if (channel_.wake && !channel_.stop.stop_requested()) channel_.wake();
}

void note_job_exception(const std::string& name, const char* what) {
  log_error("the background job {} failed and answers its refusal: {}", name, what);
}

void end_job(JobChannel& channel) {
  {
    const std::lock_guard lock(channel.mutex);
    channel.ended = true;
  }
  channel.ended_signal.notify_all();
  // After the result is in place, so the frame it wakes finds it.
  if (channel.wake && !channel.stop.stop_requested()) channel.wake();
}

std::string JobCore::refusal_text() const {
  if (!options_.refusal.empty()) return options_.refusal;
  return std::string(
      tr("Фоновая работа прервана из-за внутренней ошибки (подробности в журнале)."));
}

JobCore::JobCore(JobOptions options, std::shared_ptr<JobChannel> channel)
    : channel_(std::move(channel)), options_(std::move(options)) {}

JobCore::~JobCore() {
  switch (options_.drop) {
    case JobDrop::Detach: break;
    case JobDrop::Stop: channel_->stop.request_stop(); break;
    case JobDrop::Wait: join(); break;
  }
  if (thread_.joinable()) thread_.detach();
}

bool JobCore::ended() const {
  const std::lock_guard lock(channel_->mutex);
  return channel_->ended;
}

void JobCore::wait() const {
  std::unique_lock lock(channel_->mutex);
  channel_->ended_signal.wait(lock, [this] { return channel_->ended; });
}

bool JobCore::wait_for(std::chrono::milliseconds timeout) const {
  std::unique_lock lock(channel_->mutex);
  return channel_->ended_signal.wait_for(lock, timeout, [this] { return channel_->ended; });
}

void JobCore::cancel() {
  cancelled_ = true;
  channel_->stop.request_stop();
}

void JobCore::join() {
  if (!start_error_.empty()) return;
  if (!ended()) {
    const std::string& what = options_.waited_for.empty() ? options_.name : options_.waited_for;
    log_info("waiting for {} to end", what);
  }
  wait();
  if (thread_.joinable()) thread_.join();
}

void JobCore::watch_due(std::chrono::steady_clock::time_point due) {
  // An idle window draws no frame: the watch asks for one at `due` unless
  // the work ended before (its own end wakes the window then).
  try {
    std::thread([channel = channel_, due] {
      {
        std::unique_lock lock(channel->mutex);
        if (channel->ended_signal.wait_until(lock, due, [&] { return channel->ended; })) return;
      }
      if (channel->wake) channel->wake();
    }).detach();
  } catch (const std::system_error& error) {
    log_warn("the background job {} has no due watch: {}", options_.name, error.what());
  }
}

bool JobCore::collect() {
  if (!start_error_.empty() || cancelled_) return true;
  if (collected_) return true;
  if (!ended()) return false;
  // Marked first: the collector may look at this job's handle, or start
  // the next job in its place.
  collected_ = true;
  deliver();
  return true;
}

void JobCore::launch(std::move_only_function<void()> body) {
  if (options_.wake_due) watch_due(*options_.wake_due);
  if (options_.runner == JobRunner::Pool) {
    // The window's jobs share one arena, apart from the data-parallel work
    // of the frame; a job's own parallel loops run inside it.
    static tbb::task_arena arena;
    auto shared = std::make_shared<std::move_only_function<void()>>(std::move(body));
    arena.enqueue([shared] { (*shared)(); });
    return;
  }
  try {
    thread_ = std::thread([body = std::move(body), name = options_.thread_name]() mutable {
      pthread_setname_np(pthread_self(), name.substr(0, 15).c_str());
      body();
    });
  } catch (const std::system_error& error) {
    log_error("the background job {} could not start: {}", options_.name, error.what());
    start_error_ = error.what();
  }
}

}  // namespace dorvek
