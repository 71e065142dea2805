#pragma once

// Progress of long jobs travels through a receiver installed per thread: the
// thread that runs a job installs one, and code running on that thread
// reports an overall percentage without knowing who listens. Reports only
// ever rise, whatever order the steps report in; without a receiver they
// cost one comparison.

#include <cstdint>
#include <functional>
#include <optional>

namespace quelmar {

using ProgressCallback = std::move_only_function<void(std::uint8_t)>;

// What a thread has installed: the last percentage passed on and the receiver.
struct ProgressState {
  std::uint8_t last = 0;
  std::optional<ProgressCallback> sink;
};

// Installs `sink` for the calling thread, restarting the rising sequence at 0,
// and hands back the state it replaces so that the caller can put it back.
ProgressState swap_progress_sink(ProgressCallback sink);

// Makes `state` the calling thread's state, destroying the receiver installed
// before. `ProgressState{}` uninstalls.
void set_progress_sink(ProgressState state);

// Passes `percent` to the calling thread's receiver when it is greater than
// the last value passed on. A receiver must not report progress itself.
void report_progress(std::uint8_t percent);

// Reports the progress of one stage of a job made of weighted stages, on the
// shared scale 12 + 70 × the finished fraction of the job. The counters are
// owned by the creator, which advances them between stages.
class StageProgress {
 public:
  StageProgress(const std::uint64_t& done, const std::uint64_t& weight, const std::uint64_t& total)
      : done_(&done), weight_(&weight), total_(&total) {}

  // `fraction` is how much of the current stage is finished, normally 0 to 1.
  void operator()(double fraction) const;
  // The percentage that `fraction` stands for, before the rising-only rule.
  std::uint8_t percent_for(double fraction) const;

 private:
  const std::uint64_t* done_;
  const std::uint64_t* weight_;
  const std::uint64_t* total_;
};

inline StageProgress stage_progress(const std::uint64_t& done, const std::uint64_t& weight,
                                    const std::uint64_t& total) {
  return StageProgress(done, weight, total);
}

}  // namespace quelmar
