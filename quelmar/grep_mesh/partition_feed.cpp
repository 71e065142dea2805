#include "quelmar/grep_mesh/partition_feed.hpp"

#include <algorithm>
#include <atomic>
#include <deque>
#include <memory>
#include <mutex>
#include <thread>
#include <utility>

#include <fmt/format.h>
#include <oneapi/tbb/parallel_for.h>
#include <oneapi/tbb/parallel_invoke.h>
#include <oneapi/tbb/parallel_pipeline.h>
#include <oneapi/tbb/task_group.h>

#include "quelmar/base/check.hpp"
#include "quelmar/base/pool_threads.hpp"
#include "quelmar/container/compression.hpp"
#include "quelmar/container/pooled_stream_read.hpp"
#include "quelmar/element_index/live_copies.hpp"
#include "quelmar/grep_mesh/decode_room.hpp"
#include "quelmar/grep_mesh/record_pass_batches.hpp"
#include "quelmar/grep_mesh/refinement_seats.hpp"
#include "quelmar/partitions/frame_inflate.hpp"
#include "quelmar/partitions/frame_inflate_ahead.hpp"
#include "quelmar/partitions/frame_layout.hpp"
#include "quelmar/partitions/partition_index.hpp"
#include "quelmar/partitions/partition_scan.hpp"
#include "quelmar/partitions/record_framing.hpp"
#include "quelmar/schema/document_kind.hpp"
#include "quelmar/schema/file_records.hpp"

namespace quelmar {

namespace {

struct Run {
  std::uint32_t kind = 0;
  std::uint64_t offset = 0;
  std::uint64_t length = 0;
};

// Large element frames are slices of one run: records cross their borders,
// so frames of one kind that follow each other without a gap are joined. A
// frame that did not inflate leaves no bytes behind, so its neighbours touch
// in the payload; joining them would glue the head of one record to the
// tail of another.
std::vector<Run> tagged_runs(std::span<const FrameSpan> frames) {
  std::vector<Run> runs;
  for (const FrameSpan& frame : frames) {
    if (frame.frame_kind != kElementFrameKind && frame.frame_kind != kGraphicsFrameKind) continue;
    if (!runs.empty() && !frame.after_gap && runs.back().kind == frame.frame_kind &&
        runs.back().offset + runs.back().length == frame.offset) {
      runs.back().length += frame.length;
    } else {
      runs.push_back({frame.frame_kind, frame.offset, frame.length});
    }
  }
  return runs;
}

// The file's own id width first; a run of some size in which nothing is
// found is tried with the other width (files whose class table misleads).
std::vector<RecordSpan> records_of(std::span<const std::uint8_t> bytes, unsigned width,
                                   bool plain) {
  const unsigned other = width == 4 ? 8 : 4;
  const std::uint64_t rescan_from = plain ? 12 : 16;
  auto records = plain ? scan_plain_records(bytes, width) : scan_tagged_records(bytes, width);
  if (records.empty() && bytes.size() >= rescan_from)
    records = plain ? scan_plain_records(bytes, other) : scan_tagged_records(bytes, other);
  return records;
}

void feed(GeometryScan& scan, std::span<const std::uint8_t> payload,
          std::span<const FrameSpan> frames, const RecordFilter* filter, std::string_view stream) {
  for (const FrameSpan& frame : frames)
    QUELMAR_CHECK(frame.offset <= payload.size() && frame.length <= payload.size() - frame.offset,
                  "partition frame outside its payload");
  const unsigned width = element_id_width(scan.classes());
  const std::vector<Run> runs = tagged_runs(frames);
  for (const std::uint32_t kind : {kGraphicsFrameKind, kElementFrameKind}) {
    for (const Run& run : runs) {
      if (run.kind != kind) continue;
      const auto bytes = payload.subspan(run.offset, run.length);
      auto records = records_of(bytes, width, false);
      drop_filtered_records(records, filter, stream, kind);
      if (kind == kGraphicsFrameKind) {
        ElementIdWords run_seen;
        graphics_record_pass(scan, bytes, records, run_seen);
      } else {
        extract_model_geometry(scan, bytes, records);
      }
    }
  }
  for (const FrameSpan& frame : frames) {
    if (frame.frame_kind != kPlainFrameKind) continue;
    const auto bytes = payload.subspan(frame.offset, frame.length);
    auto records = records_of(bytes, width, true);
    drop_filtered_records(records, filter, stream, kPlainFrameKind);
    plain_record_pass(scan, bytes, records);
  }
}

// The unused room of a batch's bytes from which they are trimmed.
constexpr std::size_t kTrimmedSlackBytes = 64 << 10;
// The inflated bytes of frames waiting for their turn: three of the largest
// frames real files write (128 KB inflated), enough to keep the record
// decoding fed.
constexpr std::uint64_t kAheadBytes = 384 << 10;

// One pass over a stored partition: the frames of one kind in stream order,
// consecutive frames of that kind making a run (never joined across one that
// does not inflate; plain frames one by one). Frames inflate on the pool,
// several ahead of the one being fed, and are handed on strictly in stream
// order: after each frame the records it completes go to their pass and
// their bytes are dropped, and the bytes of a record still open are kept for
// the next frame. So at most a window of frames and one record are inflated
// at a time, and the passes see exactly the records of the whole run, in the
// same order at any thread count.
class StreamedPass {
 public:
  StreamedPass(GeometryScan& scan, const PartitionIndex& index, std::uint64_t& inflated_total,
               std::uint64_t total_limit, StreamedFeed& out, const RecordFilter* filter,
               std::string_view stream)
      : scan_(scan),
        index_(index),
        inflated_total_(inflated_total),
        total_limit_(total_limit),
        out_(out),
        width_(element_id_width(scan.classes())),
        filter_(filter),
        stream_(stream) {}
  // The scan is whole once the chain has linked the last tables in.
  ~StreamedPass() {
    tables_chain_.wait();
    freeing_.wait();
  }

  // Where each frame's stored bytes lie now, by frame index; a pass reads
  // only the frames of its kind.
  void hold(std::vector<std::span<const std::uint8_t>> frame_bytes) {
    frame_bytes_ = std::move(frame_bytes);
    owned_.clear();
  }
  // The same for frames the pass owns, one buffer each: a frame's buffer
  // goes once its turn is over, when no thread inflates it any more.
  void hold_each(std::vector<std::vector<std::uint8_t>> frames) {
    owned_ = std::move(frames);
    frame_bytes_.assign(owned_.begin(), owned_.end());
  }

  // Called once, on the pool, as the next run's last window of frames
  // starts to be handed on: from then on no more frames than the window
  // holds are in flight or left to hand on, which is all that is in flight
  // at any time, and the one window's decoding is left to overlap with.
  void when_fed(std::function<void()> fed) { when_fed_ = std::move(fed); }

  void run(std::uint32_t kind) {
    if (out_.total_limit_reached) return;
    const auto& frames = index_.frames;
    std::vector<std::size_t> picked;
    for (std::size_t i = 0; i < frames.size(); ++i)
      if (frames[i].frame_kind == kind) picked.push_back(i);
    if (picked.empty()) return;
    kind_ = kind;
    if (kind == kPlainFrameKind) plain_selection_ = plain_selection(scan_);
    // Enough frames in flight to keep every thread busy (a frame's records
    // decode in parallel among themselves too) while one feeds and one
    // merges, and no more: each holds its bytes and its decoded facts until
    // merged, and a window of one frame per thread held several times the
    // file's size on the office models of the corpus. The share a parallel
    // job may inflate keeps the window's bytes as bounded as a group of the
    // run scans' inflater.
    const std::size_t threads = pool_threads();
    // One thread gains nothing from a frame inflated ahead, and would hold
    // its bytes beside the record being decoded.
    const std::size_t window = threads <= 1 ? 1 : std::clamp<std::size_t>(threads / 2 + 2, 2, 64);
    const std::uint64_t share =
        std::min(frame_output_bound_bytes, FrameInflateAhead::kParallelShareBytes * 8 / window);
    share_ = share;
    while (slots_.size() < window) slots_.emplace_back();
    std::size_t next = 0;
    run_bytes_.clear();
    tbb::parallel_pipeline(
        window,
        tbb::make_filter<void, Slot*>(tbb::filter_mode::serial_in_order,
                                      [&](tbb::flow_control& control) -> Slot* {
                                        if (when_fed_ &&
                                            (next + window >= picked.size() || stop_.load()))
                                          std::exchange(when_fed_, {})();
                                        if (next == picked.size() || stop_.load()) {
                                          control.stop();
                                          return nullptr;
                                        }
                                        Slot* slot = &slots_[next % window];
                                        slot->sequence = next;
                                        slot->frame = picked[next];
                                        slot->run_start = next == 0 || kind == kPlainFrameKind ||
                                                          picked[next - 1] + 1 != picked[next];
                                        slot->batches.clear();
                                        ++next;
                                        return slot;
                                      }) &
            tbb::make_filter<Slot*, Slot*>(tbb::filter_mode::parallel,
                                           [&](Slot* slot) {
                                             inflate(*slot);
                                             return slot;
                                           }) &
            tbb::make_filter<Slot*, Slot*>(tbb::filter_mode::serial_in_order,
                                           [&](Slot* slot) {
                                             take(*slot);
                                             return slot;
                                           }) &
            tbb::make_filter<Slot*, Slot*>(tbb::filter_mode::parallel,
                                           [&](Slot* slot) {
                                             for (Batch& batch : slot->batches) decode(batch);
                                             return slot;
                                           }) &
            tbb::make_filter<Slot*, void>(tbb::filter_mode::serial_in_order, [&](Slot* slot) {
              for (Batch& batch : slot->batches) {
                merge(batch);
                merge_tables(batch);
              }
              free_later(slot->batches);
            }));
    freeing_.wait();
    // A frame admitted late may still be inflating when a stop left its
    // turn out; its slot is not reused before it ends.
    late_inflates_.wait();
    late_.clear();
    // The run's last records, once every frame before them was merged.
    std::vector<Batch> last;
    finish_run(last);
    for (Batch& batch : last) {
      decode(batch);
      merge(batch);
      merge_tables(batch);
    }
  }

 private:
  // Deferred: refused by the ahead limit and waiting for room; Admitted:
  // given room and handed to the pool; Inflating: on a pool thread. The
  // first three are final for the frame's turn (Pending: inflate again
  // within the full limit).
  enum class Inflated : std::uint8_t { Done, Failed, Pending, Deferred, Admitted, Inflating };

  // Complete records of one run, their bytes held apart from the run's
  // growing tail, on their way through the pass of the run's kind.
  struct Batch {
    std::vector<std::uint8_t> bytes;
    std::vector<RecordSpan> records;
    GraphicsBatch graphics;
    ElementBatch elements;
    PlainBatch plain;
  };

  struct Slot {
    std::size_t sequence = 0;  // of the frame among those of the pass
    std::size_t frame = 0;
    bool run_start = false;
    // Written by the pool thread that inflates the frame, read by its turn.
    std::atomic<Inflated> state = Inflated::Pending;
    std::vector<std::uint8_t> bytes;
    std::uint64_t ahead = 0;     // of `ahead_bytes_`: the bytes inflated before the frame's turn
    std::vector<Batch> batches;  // in record order
  };

  FrameJob job_of(std::size_t i) const {
    const PartitionFrame& frame = index_.frames[i];
    return {frame_bytes_[i], frame.member_offset, frame.records_len, frame.frame_kind};
  }

  // On the pool. A frame that does not inflate within the share may still
  // inflate within the full limit: it is inflated again when its turn comes.
  void inflate(Slot& slot) {
    slot.ahead = 0;
    if (!reserve_ahead(hint_of(slot))) {
      // Inflated on the pool once earlier turns give the room back, not by
      // its own turn, which every later frame waits on.
      const std::lock_guard lock(late_mutex_);
      slot.state.store(Inflated::Deferred);
      const auto at = std::ranges::lower_bound(late_, slot.sequence, {},
                                               [](const Slot* late) { return late->sequence; });
      late_.insert(at, &slot);
      return;
    }
    inflate_reserved(slot);
  }

  std::uint64_t hint_of(const Slot& slot) const { return index_.frames[slot.frame].records_len; }

  // On the pool, once the frame's size hint is held in `ahead_bytes_`.
  void inflate_reserved(Slot& slot) {
    const FrameJob job = job_of(slot.frame);
    Inflated state = Inflated::Done;
    if (inflate_streamed_frame_into(job, share_, slot.bytes))
      slot.ahead = slot.bytes.size();
    else
      state = share_ == frame_output_bound_bytes ? Inflated::Failed : Inflated::Pending;
    ahead_bytes_.fetch_add(slot.ahead);
    ahead_bytes_.fetch_sub(hint_of(slot));
    slot.state.store(state);
  }

  // In stream order, as a turn gives its room back: the deferred frames the
  // limit now admits go to the pool.
  void admit_deferred() {
    const std::lock_guard lock(late_mutex_);
    while (!late_.empty() && reserve_ahead(hint_of(*late_.front()))) {
      Slot* slot = late_.front();
      late_.pop_front();
      slot->state.store(Inflated::Admitted);
      late_inflates_.run([this, slot] {
        Inflated admitted = Inflated::Admitted;
        if (slot->state.compare_exchange_strong(admitted, Inflated::Inflating))
          inflate_reserved(*slot);
      });
    }
  }

  // The frame's turn: a deferred frame not yet admitted, or admitted but
  // not yet begun, is inflated here (as Pending); one already inflating is
  // waited for, a frame's inflate being short beside the decoding that
  // keeps the other threads busy.
  void settle_deferred(Slot& slot) {
    {
      const std::lock_guard lock(late_mutex_);
      if (slot.state.load() == Inflated::Deferred) {
        std::erase(late_, &slot);
        slot.state.store(Inflated::Pending);
        return;
      }
    }
    Inflated admitted = Inflated::Admitted;
    if (slot.state.compare_exchange_strong(admitted, Inflated::Pending)) {
      ahead_bytes_.fetch_sub(hint_of(slot));
      return;
    }
    while (slot.state.load() == Inflated::Inflating) std::this_thread::yield();
  }

  // Frames inflate ahead of their turn only while the bytes inflated ahead
  // stay within `kAheadBytes` (by the frames' size hints until they are
  // known), or none are: on many threads the frames waiting for a slow turn
  // (a record of a megabyte copied into its run) otherwise held several
  // times the run's own bytes. A frame left out waits until a turn gives
  // room back and then inflates on the pool (or in its own turn, if that
  // comes first): the same bytes either way.
  bool reserve_ahead(std::uint64_t hint) {
    std::uint64_t held = ahead_bytes_.load();
    do {
      if (held != 0 && held + hint > kAheadBytes) return false;
    } while (!ahead_bytes_.compare_exchange_weak(held, held + hint));
    return true;
  }

  // In stream order, one frame at a time: the frame joins its run, and the
  // records it completes leave it as a batch. Its stored bytes, if the pass
  // owns them, go: nothing reads them after its turn.
  void take(Slot& slot) {
    take_inflated(slot);
    if (slot.frame < owned_.size()) {
      std::vector<std::uint8_t>().swap(owned_[slot.frame]);
      frame_bytes_[slot.frame] = {};
    }
  }

  void take_inflated(Slot& slot) {
    settle_deferred(slot);
    ahead_bytes_.fetch_sub(std::exchange(slot.ahead, 0));
    admit_deferred();
    if (out_.total_limit_reached) return;
    if (slot.run_start) finish_run(slot.batches);
    if (slot.state == Inflated::Pending) {
      const FrameJob job = job_of(slot.frame);
      slot.state = inflate_streamed_frame_into(job, frame_output_bound_bytes, slot.bytes)
                       ? Inflated::Done
                       : Inflated::Failed;
    }
    if (slot.state == Inflated::Failed) {
      // The records before the hole end here; the next run starts after it.
      ++out_.skipped_frames;
      finish_run(slot.batches);
      return;
    }
    if (slot.bytes.size() > total_limit_ - inflated_total_) {
      out_.total_limit_reached = true;
      stop_.store(true);
      finish_run(slot.batches);
      return;
    }
    inflated_total_ += slot.bytes.size();
    // The run holds them now; the slot's buffer is given back, not kept for
    // its next frame (`= {}` would keep its room).
    if (run_bytes_.empty()) {
      run_bytes_.swap(slot.bytes);
    } else {
      grow_run_for(slot.bytes.size());
      run_bytes_.insert(run_bytes_.end(), slot.bytes.begin(), slot.bytes.end());
    }
    std::vector<std::uint8_t>().swap(slot.bytes);
    if (kind_ != kPlainFrameKind) take_completed(slot.batches);
  }

  // Room for `more` bytes after the run's. A record spanning many frames
  // (a megabyte of a type's preview, say) grows the run frame by frame;
  // doubling held the old and the new room side by side, three times the
  // record, and left up to as much again unused, which the batch then gave
  // back through a copy beside it. The run grows by what comes, and by an
  // eighth at least, so that however many frames the record spans its
  // bytes are copied only some nine times over.
  void grow_run_for(std::size_t more) {
    const std::size_t needed = run_bytes_.size() + more;
    if (needed <= run_bytes_.capacity()) return;
    run_bytes_.reserve(std::max(needed, run_bytes_.capacity() + run_bytes_.capacity() / 8));
  }

  // The records the bytes so far complete leave as a batch, with their
  // bytes. Until a run has shown a record in the file's own id width its
  // bytes are all kept: a run in which that width finds nothing is scanned
  // whole in the other width.
  void take_completed(std::vector<Batch>& out) {
    std::uint64_t resume = 0;
    auto records = scan_tagged_records_growing(run_bytes_, width_, resume);
    if (records.empty() && !width_confirmed_) return;
    width_confirmed_ = true;
    // Nothing completed yet (a large record still arriving): the bytes stay
    // where they are, not copied into a fresh tail frame after frame.
    if (records.empty() && resume == 0) return;
    Batch& batch = out.emplace_back();
    batch.records = std::move(records);
    batch.bytes.swap(run_bytes_);
    const auto kept = batch.bytes.begin() + static_cast<std::ptrdiff_t>(resume);
    run_bytes_.assign(kept, batch.bytes.end());
    batch.bytes.erase(kept, batch.bytes.end());
    // The run's buffer grew by doublings; a batch much smaller than it (one
    // large record, say) gives the room back before its records decode.
    if (batch.bytes.capacity() - batch.bytes.size() > kTrimmedSlackBytes)
      batch.bytes.shrink_to_fit();
    select(batch);
  }

  void finish_run(std::vector<Batch>& out) {
    if (!run_bytes_.empty()) {
      const bool plain = kind_ == kPlainFrameKind;
      Batch& batch = out.emplace_back();
      batch.records = width_confirmed_ ? scan_tagged_records(run_bytes_, width_)
                                       : records_of(run_bytes_, width_, plain);
      batch.bytes = std::move(run_bytes_);
      select(batch);
    }
    run_bytes_.clear();
    run_seen_.clear();
    width_confirmed_ = false;
  }

  // On the feeding thread, in record order: a graphics record seen earlier
  // in the run decides whether a later copy is taken. The element and plain
  // records are chosen by what the batch and the passes before hold alone,
  // so they are chosen as they decode, on the pool (the feeding thread is
  // the one every frame waits on).
  void select(Batch& batch) {
    if (kind_ != kGraphicsFrameKind) return;
    drop_filtered_records(batch.records, filter_, stream_, kind_);
    batch.graphics = select_graphics_records(scan_, batch.bytes, batch.records, run_seen_, false);
  }

  // On the pool, alongside the merges of earlier batches. The merges read
  // what the records gave, never their bytes, which go at once: on many
  // threads a window of decoded batches waiting for their merge otherwise
  // held a frame's bytes each. Choosing the element and plain records here
  // reads the graphics (complete once their pass ended, and no merge of
  // these passes writes them), the class flags and the plain selection
  // (fixed for the run), never what the merges write.
  void decode(Batch& batch) const {
    if (kind_ != kGraphicsFrameKind) drop_filtered_records(batch.records, filter_, stream_, kind_);
    if (kind_ == kGraphicsFrameKind) {
      decode_graphics_records(scan_, batch.bytes, batch.graphics);
    } else if (kind_ == kElementFrameKind) {
      batch.elements = select_element_records(scan_, batch.bytes, batch.records);
      decode_element_records(scan_, batch.bytes, batch.elements);
    } else {
      batch.plain = select_plain_records(scan_, &plain_selection_, batch.records);
      decode_plain_records(scan_, batch.bytes, batch.plain);
    }
    std::vector<std::uint8_t>().swap(batch.bytes);
  }

  // In record order.
  void merge(Batch& batch) {
    if (kind_ == kGraphicsFrameKind)
      merge_graphics_records(scan_, std::move(batch.graphics));
    else if (kind_ == kElementFrameKind)
      merge_element_facts(scan_, batch.elements);
    else
      merge_plain_records(scan_, std::move(batch.plain));
  }

  // In record order: the element tables (class tags, names, element
  // information), which no select, decode or merge of any pass reads, are
  // handed to a chain of their own that links them in beside the frames
  // that follow, this pass's and the next's, so that no frame waits for
  // them. Their entries are the scan's own (linked in, never copied), so
  // the chain holds nothing the scan would not.
  void merge_tables(Batch& batch) {
    if (kind_ != kElementFrameKind) return;
    ElementBatch tables;
    tables.element_tags = std::move(batch.elements.element_tags);
    tables.name_entries = std::move(batch.elements.name_entries);
    tables.info_entries = std::move(batch.elements.info_entries);
    {
      const std::lock_guard lock(tables_mutex_);
      tables_waiting_.push_back(std::move(tables));
      if (std::exchange(tables_linking_, true)) return;
    }
    tables_chain_.run([this] { link_tables(); });
  }

  // What the merges left of a frame's batches (their decoded facts, made on
  // other threads) is freed on the pool, beside the next frame's merge.
  void free_later(std::vector<Batch>& batches) {
    if (batches.empty()) return;
    auto done = std::make_shared<std::vector<Batch>>(std::move(batches));
    batches.clear();
    freeing_.run([done] { done->clear(); });
  }

  // One at a time, in the order the batches were merged.
  void link_tables() {
    for (;;) {
      ElementBatch tables;
      {
        const std::lock_guard lock(tables_mutex_);
        if (tables_waiting_.empty()) {
          tables_linking_ = false;
          return;
        }
        tables = std::move(tables_waiting_.front());
        tables_waiting_.pop_front();
      }
      merge_element_tables(scan_, tables);
    }
  }

  GeometryScan& scan_;
  const PartitionIndex& index_;
  std::function<void()> when_fed_;
  std::vector<std::span<const std::uint8_t>> frame_bytes_;
  // The frames' own buffers, by frame index, when the pass owns them.
  std::vector<std::vector<std::uint8_t>> owned_;
  std::uint64_t& inflated_total_;
  std::uint64_t total_limit_;
  StreamedFeed& out_;
  unsigned width_;
  const RecordFilter* filter_;
  std::string_view stream_;
  std::uint32_t kind_ = 0;
  // The frames in flight; the pipeline's window bounds their number, and
  // their buffers are kept from frame to frame.
  std::deque<Slot> slots_;
  // Frames the ahead limit refused, in stream order, and the pool's
  // inflates of those admitted since.
  std::mutex late_mutex_;
  std::deque<Slot*> late_;
  tbb::task_group late_inflates_;
  std::uint64_t share_ = 0;
  // The element tables waiting for their chain, and the chain.
  std::mutex tables_mutex_;
  std::deque<ElementBatch> tables_waiting_;
  bool tables_linking_ = false;
  tbb::task_group tables_chain_;
  tbb::task_group freeing_;
  std::atomic<bool> stop_{false};
  std::atomic<std::uint64_t> ahead_bytes_{0};
  // The bytes of the run not yet handed on, from a record boundary.
  std::vector<std::uint8_t> run_bytes_;
  // Graphics records already taken in this run.
  ElementIdWords run_seen_;
  // What the plain records of this partition are selected against.
  PlainSelection plain_selection_;
  bool width_confirmed_ = false;
};

// A frame's stored bytes, cut to what the stored partition holds.
std::span<const std::uint8_t> stored_bytes_of(std::span<const std::uint8_t> stored,
                                              const PartitionFrame& frame) {
  const std::uint64_t available =
      frame.member_offset <= stored.size() ? stored.size() - frame.member_offset : 0;
  return stored.subspan(std::min<std::uint64_t>(frame.member_offset, stored.size()),
                        std::min<std::uint64_t>(frame.stored_len, available));
}

std::vector<std::span<const std::uint8_t>> frame_bytes_in(std::span<const std::uint8_t> stored,
                                                          const PartitionIndex& index) {
  std::vector<std::span<const std::uint8_t>> out;
  out.reserve(index.frames.size());
  for (const PartitionFrame& frame : index.frames) out.push_back(stored_bytes_of(stored, frame));
  return out;
}

// The stored bytes of every frame not of the graphics kind, each in a buffer
// of its own (none for a graphics frame), so that a pass can let each go
// once it is inflated.
std::vector<std::vector<std::uint8_t>> frames_each_in(std::span<const std::uint8_t> stored,
                                                      const PartitionIndex& index) {
  std::vector<std::vector<std::uint8_t>> out(index.frames.size());
  // On the pool: the megabytes of a large partition copied on one thread
  // held up the element pass's start by half a millisecond.
  tbb::parallel_for(tbb::blocked_range<std::size_t>(0, index.frames.size(), 16),
                    [&](const tbb::blocked_range<std::size_t>& range) {
                      for (std::size_t i = range.begin(); i != range.end(); ++i)
                        if (index.frames[i].frame_kind != kGraphicsFrameKind) {
                          const auto bytes = stored_bytes_of(stored, index.frames[i]);
                          out[i].assign(bytes.begin(), bytes.end());
                        }
                    });
  return out;
}

// The stored bytes of a partition's frames of one kind, side by side, for a
// pass that needs no others: where each lies by frame index, none for a
// frame of another kind. The spans address `bytes`, whose buffer a move
// keeps.
struct FramesOfKind {
  std::vector<std::uint8_t> bytes;
  std::vector<std::span<const std::uint8_t>> spans;

  FramesOfKind() = default;
  FramesOfKind(std::span<const std::uint8_t> stored, const PartitionIndex& index,
               std::uint32_t kind)
      : spans(index.frames.size()) {
    std::uint64_t total = 0;
    for (const PartitionFrame& frame : index.frames)
      if (frame.frame_kind == kind) total += stored_bytes_of(stored, frame).size();
    bytes.reserve(total);
    for (std::size_t i = 0; i < index.frames.size(); ++i) {
      if (index.frames[i].frame_kind != kind) continue;
      const auto frame = stored_bytes_of(stored, index.frames[i]);
      const std::size_t at = bytes.size();
      bytes.insert(bytes.end(), frame.begin(), frame.end());
      spans[i] = std::span<const std::uint8_t>(bytes).subspan(at, frame.size());
    }
  }
};

}  // namespace

StreamedFeed feed_stored_partition(GeometryScan& scan, std::span<const std::uint8_t> stored,
                                   std::uint64_t total_limit, const RecordFilter* filter,
                                   std::string_view stream) {
  StreamedFeed out;
  const PartitionIndex index = partition_frames_of(stored);
  std::uint64_t inflated_total = 0;
  StreamedPass pass(scan, index, inflated_total, total_limit, out, filter, stream);
  pass.hold(frame_bytes_in(stored, index));
  for (const std::uint32_t kind : {kGraphicsFrameKind, kElementFrameKind, kPlainFrameKind})
    pass.run(kind);
  return out;
}

StreamedFeed feed_stored_partition_read_twice(GeometryScan& scan,
                                              std::vector<std::uint8_t>&& stored,
                                              const ReadStoredAgain& read_again,
                                              std::uint64_t total_limit, const RecordFilter* filter,
                                              std::string_view stream) {
  StreamedFeed out;
  const PartitionIndex index = partition_frames_of(stored);
  std::uint64_t inflated_total = 0;
  StreamedPass pass(scan, index, inflated_total, total_limit, out, filter, stream);
  // The graphics frames' bytes, side by side; a frame of another kind
  // holds none until the partition is read again.
  FramesOfKind graphics(stored, index, kGraphicsFrameKind);
  const bool rest = std::ranges::any_of(index.frames, [](const PartitionFrame& frame) {
    return frame.frame_kind != kGraphicsFrameKind;
  });
  std::vector<std::uint8_t>().swap(stored);
  // Read on demand, the file may have changed in between: its frames must
  // be the ones the graphics were taken from.
  std::optional<RvtResult<std::vector<std::uint8_t>>> again;
  bool same_frames = false;
  const auto read_rest = [&] {
    again.emplace(read_again());
    same_frames = *again && partition_frames_of(**again).frames == index.frames;
  };
  // On many threads the partition is read again beside the last graphics
  // records (otherwise some 0.6 ms on one thread between the passes of the
  // largest project), once the last window of graphics frames starts to be
  // handed on, so that no more frames than are in flight at any time decode
  // beside the second copy; started as the last frame was handed on, the
  // read outlasted the frames in flight and the element pass waited for it.
  // One thread would only read it earlier.
  tbb::task_group reading;
  if (rest && pool_threads() > 1) pass.when_fed([&] { reading.run(read_rest); });
  pass.hold(std::move(graphics.spans));
  pass.run(kGraphicsFrameKind);
  pass.when_fed({});
  reading.wait();
  graphics = {};
  if (!rest || out.total_limit_reached) return out;
  if (!again) read_rest();
  if (!*again) {
    out.read_again_error = again->error().display();
    return out;
  }
  if (!same_frames) {
    out.read_again_error = "the partition changed while it was read";
    return out;
  }
  // The element and plain passes grow the scan the most, and the end of the
  // element pass was the extraction's peak, beside the whole partition read
  // again: their frames' bytes are held frame by frame instead, each let go
  // once its turn has inflated it, and the graphics frames' not at all.
  pass.hold_each(frames_each_in(**again, index));
  again.reset();
  pass.run(kElementFrameKind);
  pass.run(kPlainFrameKind);
  return out;
}

void drop_filtered_records(std::vector<RecordSpan>& records, const RecordFilter* filter,
                           std::string_view stream, std::uint32_t frame_kind) {
  if (!filter) return;
  if (filter->only)
    std::erase_if(records, [&](const RecordSpan& span) {
      return !filter->only->contains(static_cast<std::int64_t>(span.id));
    });
  if (filter->copies && !filter->copies->records.empty()) {
    std::size_t hint = 0;
    std::erase_if(records, [&](const RecordSpan& span) {
      return filter->copies->older_copy(span.id, frame_kind, stream, hint);
    });
  }
  if (filter->stream == stream || filter->ids.empty()) return;
  std::erase_if(records, [&](const RecordSpan& span) {
    return filter->ids.contains(static_cast<std::int64_t>(span.id));
  });
}

void scan_partition_payload(GeometryScan& scan, std::span<const std::uint8_t> payload,
                            std::span<const FrameSpan> frames) {
  feed(scan, payload, frames, nullptr, {});
}

void scan_partition_payload_filtered(GeometryScan& scan, std::span<const std::uint8_t> payload,
                                     std::span<const FrameSpan> frames, const RecordFilter& filter,
                                     std::string_view stream) {
  feed(scan, payload, frames, &filter, stream);
}

std::optional<FamilyDocument> family_document_of(const RvtFile& file) {
  if (!is_family_document(file)) return std::nullopt;
  FamilyDocument document;
  if (auto listed = element_id_set(file)) document.listed = std::move(*listed);
  return document;
}

RvtResult<FileGeometry> extract_file_geometry(const RvtFile& file) {
  return extract_file_geometry(file, nullptr);
}

RvtResult<FileGeometry> extract_file_geometry(const RvtFile& file,
                                              const std::unordered_set<std::int64_t>* only) {
  const std::vector<std::string> streams = partition_stream_names(file);
  // A partition of megabytes is read by the threads that would otherwise
  // wait for it (the first before any pass can start).
  const auto read_partition = [&](std::size_t i) {
    return read_stream_payload_on_pool(file, streams[i], file.limits().max_buffer_bytes);
  };
  // Reads that do not wait on each other and would each keep the pool idle:
  // the class table (and the scan set up from it, some half a millisecond
  // of class lineages and tag searches on a project), the element table a
  // family document is judged by, the elements stored more than once, and
  // the first partition's bytes, the longest of them. The first partition
  // is read once the search for elements stored more than once is done:
  // where the partitions may share elements that search reads and inflates
  // every partition, and the first partition's bytes beside its copy of
  // them were the extraction's peak (4.5 times a project of 2.4 MB).
  std::optional<RvtResult<std::shared_ptr<const ClassTable>>> table;
  std::optional<GeometryScan> scan;
  std::optional<FamilyDocument> family;
  // Elements stored in more than one partition are read from their current
  // copy, as the conversion's walk and the edits take them.
  std::shared_ptr<const LiveCopies> copies;
  std::optional<RvtResult<std::vector<std::uint8_t>>> first;
  tbb::parallel_invoke(
      [&] {
        table.emplace(quelmar::class_table(file));
        if (*table) scan = GeometryScan::create(**table);
      },
      [&] { family = family_document_of(file); },
      [&] {
        if (auto found = current_copies(file); found && !(*found)->records.empty()) copies = *found;
        if (!streams.empty()) first.emplace(read_partition(0));
      });
  if (!*table) return fail(std::move(table->error()));
  FileGeometry out;
  if (!scan) return out;
  out.has_graphics_classes = true;
  scan->family_document = std::move(family);
  scan->decode_room_bytes = decode_room_for_file(file.bytes().size());
  scan->file_bytes = file.bytes().size();
  scan->grep.refinement_seats = refinement_seats_for_file(file.bytes().size());
  scan->grep.refinement_gate = refinement_gate_for_file(file.bytes().size());
  scan->grep.keep_face_buffers = keeps_face_buffers_for_file(file.bytes().size());
  RecordFilter copies_filter;
  copies_filter.copies = copies.get();
  copies_filter.only = only;
  const RecordFilter* filter = copies || only ? &copies_filter : nullptr;
  for (std::size_t i = 0; i < streams.size(); ++i) {
    const std::string& stream = streams[i];
    ++out.partitions;
    auto payload = i == 0 ? std::move(*first) : read_partition(i);
    if (!payload) {
      out.partition_errors.push_back(fmt::format("{}: {}", stream, payload.error().display()));
      continue;
    }
    const StreamedFeed fed = feed_stored_partition_read_twice(
        *scan, std::move(*payload), [&] { return read_partition(i); },
        file.limits().max_buffer_bytes, filter, stream);
    out.skipped_frames += fed.skipped_frames;
    if (fed.read_again_error)
      out.partition_errors.push_back(fmt::format(
          "{}: {}; its element and plain records are left out", stream, *fed.read_again_error));
    if (fed.total_limit_reached)
      out.partition_errors.push_back(
          fmt::format("{}: inflated size passes the file limit; later frames left out", stream));
  }
  out.model = std::move(*scan).finish();
  return out;
}

}  // namespace quelmar
