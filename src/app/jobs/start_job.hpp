#pragma once

// Starts a background job: `work(JobControl&)` runs off the interface
// thread and returns the job's one result; `collect(result)` runs on the
// interface thread in the board's poll after the work ended (never for a
// cancelled job, nor for a work that threw, which is logged).

#include <concepts>
#include <exception>
#include <memory>
#include <type_traits>
#include <utility>

#include "src/app/jobs/job_board.hpp"
#include "src/app/jobs/job_core.hpp"

namespace dorvek {

template <class Work, class Collect>
requires std::invocable<Work&, JobControl&> JobHandle start_job(JobBoard& board, JobOptions options,
                                                                Work work, Collect collect) {
  using T = std::remove_cvref_t<std::invoke_result_t<Work&, JobControl&>>;
  auto channel = std::make_shared<TypedJobChannel<T>>();
  channel->wake = options.wake;
  auto core = std::make_shared<TypedJobCore<T>>(
      std::move(options), channel, std::move_only_function<void(T)>(std::move(collect)));
  core->launch([channel, work = std::move(work), name = core->name()]() mutable {
    JobControl control(*channel);
    std::optional<T> result;
    try {
      result.emplace(work(control));
    } catch (const std::exception& error) {
      note_job_exception(name, error.what());
    }
    {
      const std::lock_guard lock(channel->mutex);
      // A stopped job's result interests nobody: it goes now, on the worker.
      if (!channel->stop.stop_requested()) channel->result = std::move(result);
    }
    end_job(*channel);
  });
  return board.add(std::move(core));
}

}  // namespace dorvek
