#include "quelmar/partitions/frame_inflate_ahead.hpp"

#include <algorithm>
#include <utility>

#include "quelmar/base/check.hpp"

namespace quelmar {

FrameInflateAhead::FrameInflateAhead(std::span<const FrameJob> jobs, std::uint64_t limit,
                                     std::span<UninitBytes> outputs,
                                     std::span<UninitBytes> stored_owners)
    : jobs_(jobs),
      limit_(limit),
      outputs_(outputs),
      stored_owners_(stored_owners),
      states_(std::make_unique<std::atomic<std::uint8_t>[]>(jobs.size())),
      errors_(jobs.size()) {
  QUELMAR_CHECK(outputs.size() >= jobs.size(), "one output buffer per frame");
  QUELMAR_CHECK(stored_owners.empty() || stored_owners.size() >= jobs.size(),
                "one stored buffer per frame");
  for (std::size_t i = 0; i < jobs.size(); ++i) states_[i].store(Pending);
  if (jobs.size() < 2) return;  // a single frame is inflated on the calling thread by take()
  const std::uint64_t share = std::min(limit, kParallelShareBytes);
  // The first frame is the caller's at once; the pool's threads take the
  // others, the earliest first.
  for (std::size_t i = 1; i < jobs.size(); ++i)
    group_.run([this, i, share] { inflate_if_pending(i, share, Pending); });
}

FrameInflateAhead::~FrameInflateAhead() {
  // The frames are taken (or the caller stopped early): a job not yet
  // started has nothing left to do, and a wait that ran one could take up
  // unrelated work of the pool while the caller's next group waits.
  group_.cancel();
  group_.wait();
}

bool FrameInflateAhead::inflate_if_pending(std::size_t i, std::uint64_t limit, std::uint8_t from) {
  std::atomic<std::uint8_t>& state = states_[i];
  if (!state.compare_exchange_strong(from, Running)) return false;
  auto result = inflate_streamed_frame_into(jobs_[i], limit, outputs_[i]);
  std::uint8_t now = Done;
  if (!result) {
    if (limit == limit_) {
      errors_[i] = std::move(result.error());
      now = Failed;
    } else {
      now = Retry;
    }
  }
  // Inflated for good or failed for good: its stored bytes are not read again.
  if (now != Retry && !stored_owners_.empty()) UninitBytes().swap(stored_owners_[i]);
  state.store(now);
  state.notify_all();
  return true;
}

RvtResult<std::span<const std::uint8_t>> FrameInflateAhead::take(std::size_t i) {
  QUELMAR_CHECK(i < jobs_.size(), "frame result index out of range");
  std::atomic<std::uint8_t>& state = states_[i];
  for (;;) {
    const std::uint8_t now = state.load();
    if (now == Done || now == Failed) break;
    if (now == Running) {
      // Another thread inflates it; it depends on nothing, so it ends.
      state.wait(Running);
      continue;
    }
    inflate_if_pending(i, limit_, now);  // Pending or Retry: the full limit
  }
  if (state.load() == Failed) return fail(*errors_[i]);
  return std::span<const std::uint8_t>(outputs_[i]);
}

}  // namespace quelmar
