#pragma once

// The core every partition scan shares: walk a partition's frames, inflate
// the frames of one kind in bounded batches on the work-stealing pool, and
// join consecutive frames of that kind into runs. Records cross frame
// boundaries (large element frames are slices of one run), so the visitor
// is handed joined runs, never single frames: the complete records pending
// once at least 2 MiB of them are ready, and whatever is pending when the
// run ends. The visitor runs on the calling thread, in stream order.

#include <cstdint>
#include <functional>
#include <memory>
#include <span>
#include <vector>

#include "quelmar/base/error.hpp"
#include "quelmar/base/uninit_bytes.hpp"
#include "quelmar/partitions/held_frames.hpp"
#include "quelmar/partitions/partition_reader.hpp"

namespace quelmar {

inline constexpr std::size_t kBatchMaxFrames = 32;
// A batch's frames inflate at once and wait to be handed on, so a batch
// holds this much at any thread count (and at least its first frame): four
// frames of the largest size real files write keep the inflating ahead of
// the records' hand-over, which the pool's decoding, not the inflating,
// holds back. Grown with the pool's threads (half a megabyte each), the
// batch held a small project's whole partition inflated on eight threads,
// and its open's peak heap was up to twice that of one thread.
inline constexpr std::uint64_t kBatchBytes = std::uint64_t{512} << 10;
inline constexpr std::uint64_t kFrameSlackBytes = 65536;
inline constexpr std::uint64_t kVisitThresholdBytes = std::uint64_t{2} << 20;
// The least a scan of a small partition hands on at once (scan_partition_runs).
inline constexpr std::uint64_t kLeastVisitBytes = std::uint64_t{16} << 10;

// The inflated bytes of a run of frames of one kind, or of the part of it
// handed over at once: what every record reader walks.
using RunBytes = std::span<const std::uint8_t>;

// One hand-over to a visitor. (`run_origin`, `run_consumed` + an offset in
// `bytes`) names one inflated byte uniquely within the stream.
struct RunView {
  RunBytes bytes;
  std::uint64_t run_origin = 0;    // member offset of the run's first frame
  std::uint64_t run_consumed = 0;  // bytes of this run handed over before
  std::uint32_t frame_kind = 0;
  // The buffer `bytes` lies in, for a visitor that keeps the bytes past its
  // call (to decode them on the pool) instead of copying them: the scan never
  // changes a buffer it has handed over. Null where the scan does not own them.
  std::shared_ptr<const void> owner;
};

enum class VisitStep : std::uint8_t { Continue, Stop };
using RunVisitor = std::function<RvtResult<VisitStep>(const RunView&)>;

// What to do with a frame of the scanned kind that does not inflate. A
// skipped frame ends the run it was in, so no record is joined across it.
enum class UnreadableFrame : std::uint8_t { Skip, Fail };

struct RunScanStats {
  bool stopped = false;  // the visitor asked to stop
  std::uint64_t frames_inflated = 0;
  std::uint64_t skipped_frames = 0;
  std::uint64_t bytes_inflated = 0;
  std::uint64_t visits = 0;
  // The most bytes the joining of frames into runs held at once: a buffer's
  // room and the room it grew into, while its bytes moved.
  std::uint64_t most_join_bytes = 0;
};

// Where a frame's stored bytes come from: the payload in memory, or the
// stream read through its reader.
class StoredFrameSource {
 public:
  virtual ~StoredFrameSource() = default;
  // The frame's `stored_len` stored bytes; `scratch` may hold them, or the
  // bytes the source reads from (a file held in memory, a payload held
  // whole). Valid until the next call and while that source lives, no
  // longer: a caller keeps no view of them past either.
  virtual RvtResult<std::span<const std::uint8_t>> stored(const StreamedFrameEntry& frame,
                                                          UninitBytes& scratch) = 0;
};

// Stored bytes sliced out of a payload held whole (the index guarantees
// every frame lies within it).
class PayloadFrameSource final : public StoredFrameSource {
 public:
  explicit PayloadFrameSource(std::span<const std::uint8_t> payload) : payload_(payload) {}
  RvtResult<std::span<const std::uint8_t>> stored(const StreamedFrameEntry& frame,
                                                  UninitBytes& scratch) override;

 private:
  std::span<const std::uint8_t> payload_;
};

// Stored bytes read through the stream's reader; a frame larger than
// `max_inflated_bytes` + 64 KiB is refused before anything is allocated.
class ReaderFrameSource final : public StoredFrameSource {
 public:
  ReaderFrameSource(CrcFileStreamReader& reader, std::uint64_t max_inflated_bytes)
      : reader_(reader), max_inflated_bytes_(max_inflated_bytes) {}
  RvtResult<std::span<const std::uint8_t>> stored(const StreamedFrameEntry& frame,
                                                  UninitBytes& scratch) override;

 private:
  CrcFileStreamReader& reader_;
  std::uint64_t max_inflated_bytes_;
};

// A frame the scan inflated: its place in the scan's `frames` and the bytes
// it inflated to, which is where in its run the next frame's bytes begin.
struct InflatedFrame {
  std::size_t index = 0;
  std::uint64_t bytes = 0;

  friend bool operator==(const InflatedFrame&, const InflatedFrame&) = default;
};

struct RunScanRequest {
  std::uint32_t frame_kind = 0;
  unsigned id_width = 4;
  std::uint64_t max_inflated_bytes = 0;  // output limit per frame, longest record
  UnreadableFrame unreadable = UnreadableFrame::Fail;
  // The complete records handed on at once when the run goes on past them.
  std::uint64_t visit_bytes = kVisitThresholdBytes;
  // The records of the frames inflated at once (at least one frame's):
  // a caller that bounds what its walk holds in flight lowers it.
  std::uint64_t batch_bytes = kBatchBytes;
  // The next batch's frames read and handed to the pool to inflate while
  // this one's are handed on: another batch inflated at a time, for a scan
  // thread that inflates almost nothing itself. For a walk whose visitor
  // keeps the pool busy, where the scan thread's own work is what the pool
  // waits on. Only a batch whose stored bytes and stated records are both
  // within `batch_bytes` goes ahead (a batch's first frame is taken
  // whatever its sizes, and one that states few records may store up to
  // the frame limit); it waits for its turn otherwise. The group ahead
  // inflates at a smaller share on the pool (FrameInflateAhead), so that a
  // hostile file's two groups at once hold little more than one did.
  bool inflate_ahead = false;
  // When not 0, the complete records of a hand-over are handed on in
  // pieces of about this many bytes, cut at record borders, one after the
  // other from the one buffer: a visitor that decodes each piece on the
  // pool gets a frame's records to decode on several threads at once
  // without holding more than the frame. A record longer than that is a
  // piece of its own.
  std::uint64_t slice_bytes = 0;
  // When set, every frame inflated is appended, in stream order: a reader
  // that finds a run's record again inflates only the frames that hold it.
  std::vector<InflatedFrame>* inflated_frames = nullptr;
  // When set, called once per batch with the records its frames state,
  // before any of its frames is read: a visitor that holds pieces in flight
  // makes room for a batch beyond what it lets its walk hold. For a batch
  // read ahead that is while the batch before is still handed on, so the
  // call comes before some of that batch's visits (only a batch within
  // `batch_bytes` is read ahead); a batch whose read ahead failed is read
  // again at its turn without another call. A batch cut short where a
  // later frame does not read was announced whole.
  std::function<void(std::uint64_t)> before_batch = nullptr;
  // When set, the frames of the stream an earlier read of it kept inflated
  // (HeldFrames): each is taken from there in place of inflating it, once
  // its stored bytes were read as every frame's are, so that a read that
  // fails still fails as it did. A batch holding one inflates its other
  // frames on the scan's thread.
  HeldStreamFrames* held_frames = nullptr;
};

// Runs the scan over `frames` (stream order, every kind). An error of the
// source, of an inflation (under UnreadableFrame::Fail) or of the visitor
// ends the scan and is returned.
RvtResult<RunScanStats> scan_runs(std::span<const StreamedFrameEntry> frames,
                                  StoredFrameSource& source, const RunScanRequest& request,
                                  const RunVisitor& visitor);

}  // namespace quelmar
