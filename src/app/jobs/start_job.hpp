#pragma once

// Starts a background job: `work(JobControl&)` runs off the interface
// thread and returns the job's one result; `collect(result)` runs on the
// interface thread in the board's poll after the work ended (never for a
// cancelled job). A work that throws is logged and answers with
// `refused(text)`, the text being the options' refusal (or the generic
// one): its collector runs all the same. A result that can hold a refusal
// (`std::unexpected<std::string>`) needs no `refused`.

#include <concepts>
#include <exception>
#include <expected>
#include <memory>
#include <string>
#include <type_traits>
#include <utility>

#include "src/app/jobs/job_board.hpp"
#include "src/app/jobs/job_core.hpp"

namespace dorvek {

template <class Work>
using JobResultOf = std::remove_cvref_t<std::invoke_result_t<Work&, JobControl&>>;

template <class T>
concept RefusableJobResult = std::constructible_from<T, std::unexpected<std::string>>;

template <class Work, class Collect, class Refused>
requires std::invocable<Work&, JobControl&> JobHandle start_job(JobBoard& board, JobOptions options,
                                                                Work work, Collect collect,
                                                                Refused refused) {
  using T = JobResultOf<Work>;
  auto channel = std::make_shared<TypedJobChannel<T>>();
  channel->wake = options.wake;
  auto core = std::make_shared<TypedJobCore<T>>(
      std::move(options), channel, std::move_only_function<void(T)>(std::move(collect)),
      std::move_only_function<T(std::string)>(std::move(refused)));
  core->launch([channel, work = std::move(work), name = core->name()]() mutable {
    JobControl control(*channel);
    std::optional<T> result;
    bool failed = false;
    try {
      result.emplace(work(control));
    } catch (const std::exception& error) {
      note_job_exception(name, error.what());
      failed = true;
    } catch (...) {
      note_job_exception(name, "an exception of no standard type");
      failed = true;
    }
    {
      const std::lock_guard lock(channel->mutex);
      // A stopped job's result interests nobody: it goes now, on the worker.
      if (!channel->stop.stop_requested()) {
        channel->result = std::move(result);
        channel->failed = failed;
      }
    }
    end_job(*channel);
  });
  return board.add(std::move(core));
}

template <class Work, class Collect>
requires std::invocable<Work&, JobControl&> JobHandle start_job(JobBoard& board, JobOptions options,
                                                                Work work, Collect collect) {
  using T = JobResultOf<Work>;
  static_assert(RefusableJobResult<T>,
                "a job whose result cannot hold a refusal text says how it refuses: pass "
                "`refused(text)`");
  return start_job(board, std::move(options), std::move(work), std::move(collect),
                   [](std::string text) { return T(std::unexpected(std::move(text))); });
}

}  // namespace dorvek
