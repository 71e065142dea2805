#include "quelmar/partitions/frame_inflate_ahead.hpp"

#include <algorithm>
#include <utility>

#include <oneapi/tbb/task_arena.h>

#include "quelmar/base/check.hpp"
#include "quelmar/base/leak_check.hpp"
#include "quelmar/base/pool_threads.hpp"

namespace quelmar {

namespace {

// A group's states, in one block. The jobs it leaves behind on the pool hold
// the block until they run, from the pool's own memory, which the leak check
// does not scan: marked as held, a check made while such a job waits does
// not report it leaked.
std::shared_ptr<std::atomic<std::uint8_t>[]> make_states(std::size_t count) {
  // Marked as held, a block's contents are scanned as held too: the vector
  // sits in the shared block, so its states are held with it.
  auto block = std::make_shared<std::vector<std::atomic<std::uint8_t>>>(count);
#ifdef QUELMAR_LEAK_CHECKED
  __lsan_ignore_object(block.get());
#endif
  return {block, block->data()};
}

}  // namespace

FrameInflateAhead::FrameInflateAhead(std::span<const FrameJob> jobs, std::uint64_t limit,
                                     std::span<UninitBytes> outputs,
                                     std::span<UninitBytes> stored_owners, FirstFrame first)
    : jobs_(jobs),
      limit_(limit),
      share_(std::min(limit, first == FirstFrame::Pool ? kAheadShareBytes : kParallelShareBytes)),
      outputs_(outputs),
      stored_owners_(stored_owners),
      states_(make_states(jobs.size())),
      errors_(jobs.size()) {
  QUELMAR_CHECK(outputs.size() >= jobs.size(), "one output buffer per frame");
  QUELMAR_CHECK(stored_owners.empty() || stored_owners.size() >= jobs.size(),
                "one stored buffer per frame");
  for (std::size_t i = 0; i < jobs.size(); ++i) states_[i].store(Pending);
  // Every frame is inflated on the calling thread by take() where no other
  // thread would take a job (a pool limited to one thread keeps an arena
  // of the machine's size), and so is a single frame the caller takes at
  // once.
  const std::size_t pool_from = first == FirstFrame::Pool ? 0 : 1;
  if (jobs.size() <= pool_from || pool_threads() <= 1) return;
  const std::uint64_t share = share_;
  // The pool's threads take the frames the caller does not, the earliest
  // first.
  for (std::size_t i = pool_from; i < jobs.size(); ++i)
    tbb::this_task_arena::enqueue([this, states = states_, i, share] {
      // Its share of the states outlives this object; the object is there
      // only while the job has started the frame (the destructor waits for
      // that).
      std::uint8_t from = Pending;
      if (states[i].compare_exchange_strong(from, Running)) inflate_started(i, share);
    });
}

FrameInflateAhead::~FrameInflateAhead() {
  for (std::size_t i = 0; i < jobs_.size(); ++i) {
    std::atomic<std::uint8_t>& state = states_[i];
    std::uint8_t now = Pending;
    while (!state.compare_exchange_strong(now, GivenUp) && now == Running) {
      state.wait(Running);
      now = Pending;
    }
  }
}

bool FrameInflateAhead::inflate_if_pending(std::size_t i, std::uint64_t limit, std::uint8_t from) {
  if (!states_[i].compare_exchange_strong(from, Running)) return false;
  inflate_started(i, limit);
  return true;
}

bool FrameInflateAhead::inflate_later_pending(std::size_t i) {
  // At the pool's share, as the pool's own job would: a frame past it is
  // inflated again at the full limit when its turn comes.
  const std::uint64_t share = share_;
  for (std::size_t j = i + 1; j < jobs_.size(); ++j)
    if (inflate_if_pending(j, share, Pending)) return true;
  return false;
}

void FrameInflateAhead::inflate_started(std::size_t i, std::uint64_t limit) {
  // Once the frame's end is stored this object may go at once: only the
  // state is touched after it.
  std::atomic<std::uint8_t>& state = states_[i];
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
}

RvtResult<std::span<const std::uint8_t>> FrameInflateAhead::take(std::size_t i) {
  QUELMAR_CHECK(i < jobs_.size(), "frame result index out of range");
  std::atomic<std::uint8_t>& state = states_[i];
  for (;;) {
    const std::uint8_t now = state.load();
    if (now == Done || now == Failed) break;
    if (now == Running) {
      // Another thread inflates it; it depends on nothing, so it ends.
      // Meanwhile this thread inflates a later frame nobody has started
      // rather than wait idle: waiting here was most of the scan's time on
      // eight threads, and the records it hands on are what the pool works
      // on, so the pool idled with it.
      if (!inflate_later_pending(i)) state.wait(Running);
      continue;
    }
    inflate_if_pending(i, limit_, now);  // Pending or Retry: the full limit
  }
  if (state.load() == Failed) return fail(*errors_[i]);
  return std::span<const std::uint8_t>(outputs_[i]);
}

}  // namespace quelmar
