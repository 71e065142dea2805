#pragma once

// A group of frames inflated on the work-stealing pool while the caller
// takes them in frame order: `take(i)` waits for frame i alone, so the first
// frames are handed on (and their records decoded) while the later ones
// still inflate. (Inflating the whole group before its first frame is taken
// left a scan that hands its runs to the pool idle between groups: on eight
// threads its thread spent as long waiting for groups as one thread takes to
// inflate them all.)
//
// Each frame gives what inflating it alone with the full limit gives. So
// that a hostile group cannot make every job inflate to the full limit at
// once, a job on the pool stops at `kParallelShareBytes` and the frame is
// inflated again, up to the full limit, on the calling thread when its turn
// comes; frame i inflates into outputs[i], on whichever thread starts it:
// while frame i inflates on another thread, `take(i)` inflates the later
// frames nobody has started and waits only once none is left; a frame's
// stored bytes (`stored_owners`, when given) are freed as soon as it has
// inflated. A frame no thread of the pool has
// started by its turn is inflated on the calling thread, so a pool of one
// thread inflates every frame in `take`.
//
// Nothing here waits on the pool: `take` and the destructor wait only for a
// frame a thread is inflating. The pool's jobs are left behind once every
// frame is taken (they find their frame taken and do nothing): a wait for
// them let the waiting thread take up any job of the pool, a piece's
// decoding of many milliseconds, while the scan it feeds stood still. On
// eight threads that was two thirds of the feeding thread's time in the
// walk of a large project.
//
// A group made before its turn (`FirstFrame::Pool`: the caller is still
// busy with the group before it) hands its first frame to the pool too,
// so that by its turn the caller finds its frames inflated instead of
// inflating them itself. Its jobs stop at `kAheadShareBytes`, and the
// caller makes one only of frames whose stored bytes (and stated records)
// are a batch at most (run_scan.hpp), so that the two groups held at once
// hold what one group holds and little more: of a hostile file, 32 jobs of
// 8 MiB for the group being taken and 32 of 1 MiB (beside half a megabyte
// of stored bytes) for the group ahead, 288 MiB where one group held
// 256 MiB. Without it the group ahead held as much as the other, a frame
// stored at the frame limit too.

#include <atomic>
#include <cstdint>
#include <memory>
#include <optional>
#include <span>
#include <vector>

#include "quelmar/base/error.hpp"
#include "quelmar/partitions/frame_inflate.hpp"

namespace quelmar {

class FrameInflateAhead {
 public:
  static constexpr std::uint64_t kParallelShareBytes = std::uint64_t{8} << 20;
  // The share of a group made before its turn, whose frames (see below)
  // state and store a batch at most: a real frame inflates to a tenth more
  // than it states at most, and half a megabyte is the most a batch holds.
  static constexpr std::uint64_t kAheadShareBytes = std::uint64_t{1} << 20;

  // Who starts the first frame: the caller, who takes it at once, or the
  // pool, for a group whose turn comes later.
  enum class FirstFrame : std::uint8_t { Caller, Pool };

  FrameInflateAhead(std::span<const FrameJob> jobs, std::uint64_t limit,
                    std::span<UninitBytes> outputs, std::span<UninitBytes> stored_owners = {},
                    FirstFrame first = FirstFrame::Caller);
  // The frames no thread has started are given up; waits for those under
  // way.
  ~FrameInflateAhead();
  FrameInflateAhead(const FrameInflateAhead&) = delete;
  FrameInflateAhead& operator=(const FrameInflateAhead&) = delete;

  std::size_t size() const { return jobs_.size(); }
  // The i-th frame's bytes (valid until outputs[i] changes) or its error.
  RvtResult<std::span<const std::uint8_t>> take(std::size_t i);

 private:
  enum State : std::uint8_t {
    Pending,  // nobody has started it
    Running,  // a thread inflates it
    Retry,    // the pool's share did not hold it: the full limit decides
    Done,
    Failed,
    GivenUp,  // never started, and no thread will start it
  };
  // Shared with the pool's jobs, which may outlive this object.
  using States = std::shared_ptr<std::atomic<std::uint8_t>[]>;
  // Inflates frame i if no other thread has started it; true when it did.
  bool inflate_if_pending(std::size_t i, std::uint64_t limit, std::uint8_t from);
  // The first frame after i that no thread has started, inflated here;
  // false when there is none.
  bool inflate_later_pending(std::size_t i);
  // Frame i, once this thread has moved its state to Running.
  void inflate_started(std::size_t i, std::uint64_t limit);

  std::span<const FrameJob> jobs_;
  std::uint64_t limit_;
  std::uint64_t share_;  // where a frame inflated ahead of its turn stops
  std::span<UninitBytes> outputs_;
  std::span<UninitBytes> stored_owners_;
  States states_;
  std::vector<std::optional<RvtError>> errors_;
};

}  // namespace quelmar
