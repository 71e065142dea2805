#include "quelmar/container/progress.hpp"

#include <algorithm>
#include <cmath>
#include <utility>

#include "quelmar/base/check.hpp"

namespace quelmar {
namespace {

struct ThreadProgress {
  bool entered = false;
  ProgressState state;
};

ThreadProgress& this_thread_progress() {
  thread_local ThreadProgress progress;
  return progress;
}

// Holds the thread's state for the length of one report, so that a receiver
// that reports (or swaps receivers) from inside itself is caught.
class Entered {
 public:
  explicit Entered(ThreadProgress& progress) : progress_(progress) {
    QUELMAR_CHECK(!progress_.entered, "progress reported from inside a progress receiver");
    progress_.entered = true;
  }
  Entered(const Entered&) = delete;
  Entered& operator=(const Entered&) = delete;
  ~Entered() { progress_.entered = false; }

 private:
  ThreadProgress& progress_;
};

void pass_on(std::uint8_t percent) {
  ThreadProgress& progress = this_thread_progress();
  Entered entered(progress);
  if (!progress.state.sink || percent <= progress.state.last) return;
  progress.state.last = percent;
  (*progress.state.sink)(percent);
}

}  // namespace

ProgressState swap_progress_sink(ProgressCallback sink) {
  ThreadProgress& progress = this_thread_progress();
  QUELMAR_CHECK(!progress.entered, "progress receiver replaced from inside a progress receiver");
  ProgressState installed{0, std::move(sink)};
  std::swap(progress.state, installed);
  return installed;
}

void set_progress_sink(ProgressState state) {
  ThreadProgress& progress = this_thread_progress();
  QUELMAR_CHECK(!progress.entered, "progress receiver replaced from inside a progress receiver");
  // The replaced receiver is destroyed here, after the new state is in place.
  ProgressState replaced = std::exchange(progress.state, std::move(state));
}

void report_progress(std::uint8_t percent) { pass_on(percent); }

std::uint8_t StageProgress::percent_for(double fraction) const {
  const double v = ((fraction * static_cast<double>(*weight_) + static_cast<double>(*done_)) /
                    static_cast<double>(*total_)) *
                   70.0;
  // Converting NaN or a value outside the target range to an integer is
  // undefined, so clamp first; NaN (an empty job: 0 / 0) counts as nothing done.
  // The clamp keeps to the 12 to 82 band: counters that run past the total
  // (more bytes inflated than expected) must not wrap past 255 to a low value.
  const double clamped = std::isnan(v) ? 0.0 : std::clamp(v, 0.0, 70.0);
  return static_cast<std::uint8_t>(static_cast<unsigned>(clamped) + 12u);
}

void StageProgress::operator()(double fraction) const { pass_on(percent_for(fraction)); }

}  // namespace quelmar
