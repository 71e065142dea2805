#include "quelmar/partitions/run_scan.hpp"

#include <algorithm>
#include <cmath>
#include <optional>

#include <fmt/format.h>

#include "quelmar/container/whole_inflate.hpp"
#include "quelmar/partitions/frame_inflate.hpp"
#include "quelmar/partitions/frame_inflate_ahead.hpp"
#include "quelmar/partitions/frame_layout.hpp"
#include "quelmar/partitions/record_framing.hpp"

namespace quelmar {
namespace {

std::uint64_t saturating_add(std::uint64_t a, std::uint64_t b) {
  return a > UINT64_MAX - b ? UINT64_MAX : a + b;
}

constexpr std::size_t kept_buffer_bytes = std::size_t{4} << 20;

void release_if_large(UninitBytes& buffer) {
  buffer.clear();
  if (buffer.capacity() > kept_buffer_bytes) buffer.shrink_to_fit();
}

// The frames of a run after the one being joined. The first `sizes.size()`
// of them are in the batch read already, and these are the sizes their
// members' trailers state: the size a frame's header states is a hint,
// and real files state less than their frames hold.
struct LaterFrames {
  std::span<const StreamedFrameEntry> frames;
  std::span<const std::uint64_t> sizes;
};

// The pending records of the current run and the resume offset up to which
// they are known to be complete. A buffer handed to the visitor is never
// changed again: a visitor that keeps it owns it, and the joiner goes on in
// a new one.
class RunJoiner {
 public:
  RunJoiner(const RunScanRequest& request, const RunVisitor& visitor, RunScanStats& stats)
      : request_(request), visitor_(visitor), stats_(stats) {}

  // `frame` holds the inflated bytes of the frame at `member_offset`, whose
  // header stated `stated` of them; it is left empty, taken over instead of
  // copied where the pending bytes lack the room. `later`: the frames of
  // the run after it.
  RvtResult<VisitStep> append(std::uint64_t member_offset, std::uint64_t stated, UninitBytes& frame,
                              const LaterFrames& later) {
    if (!in_run_) {
      origin_ = member_offset;
      in_run_ = true;
      stated_seen_ = 0;
      held_seen_ = 0;
    }
    stated_seen_ += stated;
    held_seen_ += frame.size();
    return join(frame, later);
  }

  // The pending bytes, grown as appending a frame of `size` bytes would
  // grow them, for the frame to inflate straight into: the copy of its
  // bytes from a buffer of its own is saved. None where the frame is to
  // come in a buffer of its own: the first of a buffer (taken over as it
  // is), one the pending bytes lack the room for (the shorter of the two
  // is then copied), or one that ends past a long record awaited.
  UninitBytes* room_to_inflate(std::uint64_t size, const LaterFrames& later) {
    UninitBytes& pending = *pending_;
    if (pending.empty() || size > kMemberReserveBytes) return nullptr;
    const std::uint64_t needed = pending.size() + size;
    if (reserved_end_ > pending.size() && needed > reserved_end_) return nullptr;
    if (needed > pending.capacity()) grow_for_later_frames(size, 0, later);
    return needed <= pending.capacity() ? &pending : nullptr;
  }

  // The frame at the end of the pending bytes (from `room_to_inflate`),
  // `added` bytes of which its header stated `stated`.
  RvtResult<VisitStep> appended(std::uint64_t stated, std::uint64_t added,
                                const LaterFrames& later) {
    stated_seen_ += stated;
    held_seen_ += added;
    return settle(later, 0);
  }

  // The run ends: everything pending goes to the visitor, a cut tail too.
  RvtResult<VisitStep> flush() {
    RvtResult<VisitStep> step = VisitStep::Continue;
    // A buffer never handed over is kept: a run ends at every frame of
    // another kind, and a new buffer each time was an allocation and a
    // release per frame of the partition (a large project's scans met some
    // 200,000 of them).
    if (!pending_->empty()) {
      step = visit(*pending_);
      pending_ = std::make_shared<UninitBytes>();
    }
    resume_ = 0;
    reserved_end_ = 0;
    consumed_ = 0;
    origin_ = 0;
    in_run_ = false;
    return step;
  }

 private:
  RvtResult<VisitStep> join(UninitBytes& frame, const LaterFrames& later) {
    // The room taken ahead for a long record is filled up to the record's
    // end only, and the rest of the frame goes on into the next buffer: the
    // buffer handed on would otherwise hold the frame's later records as
    // well, beside the copy of them that starts the next one.
    UninitBytes& pending = *pending_;
    if (reserved_end_ > pending.size() && frame.size() > reserved_end_ - pending.size()) {
      const auto head = static_cast<std::ptrdiff_t>(reserved_end_ - pending.size());
      pending.insert(pending.end(), frame.begin(), frame.begin() + head);
      UninitBytes rest(frame.begin() + head, frame.end());
      UninitBytes().swap(frame);
      auto step = settle(later, rest.size());
      if (!step || *step == VisitStep::Stop) return step;
      return join(rest, later);
    }
    const std::uint64_t held = pending.capacity() + frame.capacity();
    const std::size_t needed = pending.size() + frame.size();
    if (needed > pending.capacity()) grow_for_later_frames(frame.size(), frame.capacity(), later);
    // Where the pending bytes lack the room, the shorter of the two is
    // copied into the other: a large frame's own buffer, taken over, is not
    // kept beside a copy of it. What is left in `frame` goes at once, so no
    // output slot keeps a run's memory.
    if (needed > pending.capacity() && pending.size() < frame.size()) {
      const std::size_t room = frame.capacity();
      frame.insert(frame.begin(), pending.begin(), pending.end());
      if (frame.capacity() != room) note_growth(held, frame.capacity());
      pending.swap(frame);
    } else {
      // Grown by doubling only up to a visit's worth: a handed-over buffer
      // would keep the slack of doubling past it for as long as it is held.
      if (needed > pending.capacity()) {
        const std::size_t room = std::max<std::size_t>(
            needed,
            std::min<std::size_t>(2 * pending.capacity(), request_.visit_bytes + frame.size()));
        note_growth(held, room);
        pending.reserve(room);
      }
      pending.insert(pending.end(), frame.begin(), frame.end());
    }
    UninitBytes().swap(frame);
    return settle(later, 0);
  }

  // Where the pending bytes lack the room for `size` more, the buffer grows
  // once to hold the run's later frames too, up to the visit they make or
  // the run's end: grown by doubling, the bytes handed on had been copied
  // about twice, once into the buffer and once more, on average, as it
  // grew. A buffer's first frame is taken over as it is, so that no room is
  // held before the bytes to fill it come; nor where a frame of more than a
  // visit makes the visit. `held`: what is held beside the buffer.
  void grow_for_later_frames(std::uint64_t size, std::uint64_t held, const LaterFrames& later) {
    UninitBytes& pending = *pending_;
    const std::uint64_t needed = pending.size() + size;
    if (pending.empty() || needed >= request_.visit_bytes) return;
    const Reach reach =
        reach_of_later_frames(needed, request_.visit_bytes, later, known_proportion());
    if (reach.whole && reach.bytes <= 2 * request_.visit_bytes) {
      note_growth(pending.capacity() + held, reach.bytes);
      pending.reserve(static_cast<std::size_t>(reach.bytes));
    }
  }

  // The complete records pending are handed on once there are a visit's
  // worth; `in_frame` more bytes of the frame being appended and then the
  // `later` frames are still to come.
  RvtResult<VisitStep> settle(const LaterFrames& later, std::uint64_t in_frame) {
    const bool plain = request_.frame_kind == kPlainFrameKind;
    resume_ = complete_records_end(*pending_, resume_, request_.id_width, plain,
                                   request_.max_inflated_bytes);
    if (resume_ >= request_.visit_bytes) {
      UninitBytes& pending = *pending_;
      for (std::uint64_t from = 0; from < resume_;) {
        const std::uint64_t to = slice_end(pending, from);
        auto step = visit(std::span<const std::uint8_t>(pending).subspan(from, to - from));
        if (!step || *step == VisitStep::Stop) return step;
        consumed_ += to - from;
        from = to;
      }
      // The cut tail starts the next buffer, whether the visitor kept this
      // one or not: a buffer reused would hold a visit's worth for the
      // whole run.
      pending_ = std::make_shared<UninitBytes>(
          pending.begin() + static_cast<std::ptrdiff_t>(resume_), pending.end());
      resume_ = 0;
      reserved_end_ = 0;
    }
    // A record longer than the frames so far (a geometry record of a
    // megabyte over a dozen frames) is held whole before it is handed on:
    // its room is taken once, as soon as its header states its length.
    // Grown a frame at a time, each growth held the old room beside the new,
    // twice the record at its last frame, and copied all of it again.
    UninitBytes& pending = *pending_;
    if (const auto end = incomplete_record_end(pending, resume_, request_.id_width, plain,
                                               request_.max_inflated_bytes);
        end && *end > pending.capacity()) {
      const std::uint64_t reach = std::min(
          *end,
          reach_of_later_frames(saturating_add(pending.size(), in_frame), *end, later, 1.0).bytes);
      if (reach > pending.capacity()) {
        note_growth(pending.capacity(), reach);
        pending.reserve(static_cast<std::size_t>(reach));
        reserved_end_ = reach;
      }
    }
    return VisitStep::Continue;
  }

  // The end of the piece that starts at `from`: the record border the
  // records from there reach within a slice, as if the bytes had come only
  // that far (the borders a growing buffer gives), or the hand-over's end.
  // A record longer than a slice is reached by reaching further.
  std::uint64_t slice_end(std::span<const std::uint8_t> pending, std::uint64_t from) const {
    const std::uint64_t slice = request_.slice_bytes;
    if (slice == 0) return resume_;
    for (std::uint64_t reach = slice;; reach = saturating_add(reach, reach)) {
      // A last piece of less than half a slice goes with the one before it.
      if (resume_ - from <= saturating_add(reach, slice / 2)) return resume_;
      const std::uint64_t cut =
          complete_records_end(pending.first(from + reach), from, request_.id_width,
                               request_.frame_kind == kPlainFrameKind, request_.max_inflated_bytes);
      if (cut > from) return cut;
    }
  }

  struct Reach {
    std::uint64_t bytes = 0;
    // Every frame up to `end`, or to the run's end, was counted.
    bool whole = false;
  };

  // The bytes the run holds once its later frames have come, from `size`
  // now, frame by frame until `end` is reached. A frame counts the size its
  // trailer states where it is known, else the size its header states
  // times `per_stated` (where that is 0, the count stops there); no more
  // than its stored bytes inflate to. The room taken ahead goes no further
  // than what an inflater takes on a member's word, nor past a bounded
  // number of frames.
  static Reach reach_of_later_frames(std::uint64_t size, std::uint64_t end,
                                     const LaterFrames& later, double per_stated) {
    constexpr std::size_t kMostFramesAhead = 1024;
    std::uint64_t reach = size;
    std::size_t k = 0;
    for (; k < later.frames.size() && k < kMostFramesAhead && reach < end; ++k) {
      const StreamedFrameEntry& f = later.frames[k];
      if (k >= later.sizes.size() && per_stated == 0) break;
      const std::uint64_t inflatable = f.stored_len > UINT64_MAX / kDeflateMaxRatio
                                           ? UINT64_MAX
                                           : f.stored_len * kDeflateMaxRatio;
      // Past the room taken ahead at most, so that the count stays whole.
      const double held = std::min(static_cast<double>(f.records_len) * per_stated,
                                   static_cast<double>(kMemberReserveBytes) + 1);
      const std::uint64_t stated =
          k < later.sizes.size() ? later.sizes[k] : static_cast<std::uint64_t>(std::llround(held));
      const std::uint64_t next = saturating_add(reach, std::min(stated, inflatable));
      if (next - size > kMemberReserveBytes) break;
      reach = next;
    }
    return {reach, reach >= end || k == later.frames.size()};
  }

  // What the run's frames so far held per byte their headers stated (the
  // header's size is a hint: the frames of a large project held 6 % more
  // than stated, those of a small one from a two-thousandth to a tenth
  // more); 0 before any frame stated a size.
  double known_proportion() const {
    return stated_seen_ == 0 ? 0
                             : static_cast<double>(held_seen_) / static_cast<double>(stated_seen_);
  }

  // A buffer of the run grows to `room` bytes while `held` are held: both
  // are held at once while the bytes move.
  void note_growth(std::uint64_t held, std::uint64_t room) {
    stats_.most_join_bytes = std::max(stats_.most_join_bytes, held + room);
  }

  RvtResult<VisitStep> visit(std::span<const std::uint8_t> bytes) {
    ++stats_.visits;
    return visitor_(RunView{bytes, origin_, consumed_, request_.frame_kind, pending_});
  }

  const RunScanRequest& request_;
  const RunVisitor& visitor_;
  RunScanStats& stats_;
  std::shared_ptr<UninitBytes> pending_ = std::make_shared<UninitBytes>();
  std::uint64_t resume_ = 0;
  // The end of the long record the pending buffer's room was taken for; 0
  // when none.
  std::uint64_t reserved_end_ = 0;
  std::uint64_t consumed_ = 0;
  std::uint64_t origin_ = 0;  // member offset of the run's first frame
  // What the headers of the run's frames so far stated, and what the
  // frames held.
  std::uint64_t stated_seen_ = 0;
  std::uint64_t held_seen_ = 0;
  bool in_run_ = false;
};

}  // namespace

RvtResult<std::span<const std::uint8_t>> PayloadFrameSource::stored(const StreamedFrameEntry& frame,
                                                                    UninitBytes& /*scratch*/) {
  if (frame.member_offset > payload_.size() ||
      frame.stored_len > payload_.size() - frame.member_offset) {
    return fail(RvtError::malformed("truncated partition frame"));
  }
  return payload_.subspan(frame.member_offset, frame.stored_len);
}

RvtResult<std::span<const std::uint8_t>> ReaderFrameSource::stored(const StreamedFrameEntry& frame,
                                                                   UninitBytes& scratch) {
  if (frame.stored_len > saturating_add(max_inflated_bytes_, kFrameSlackBytes)) {
    return fail(RvtError::decompression_limit(
        fmt::format("partition frame at {} exceeds frame limit", frame.member_offset)));
  }
  // A file held in memory hands the frame's bytes over where they lie:
  // read, they were copied into the reader's buffer and out into `scratch`
  // before they inflated.
  if (const auto held = reader_.in_place(frame.member_offset, frame.stored_len)) return *held;
  // Read whole or refused: the room is not zeroed first.
  scratch.clear();
  scratch.resize(static_cast<std::size_t>(frame.stored_len));
  // One that straddles a block's parity is copied from there in two pieces:
  // read, its first bytes filled the reader's buffer, ten times the frame.
  if (reader_.copy_in_place(frame.member_offset, scratch))
    return std::span<const std::uint8_t>(scratch);
  if (auto sought = reader_.seek(frame.member_offset); !sought) {
    return fail(std::move(sought.error()));
  }
  if (auto got = read_exact(reader_, scratch); !got) return fail(std::move(got.error()));
  return std::span<const std::uint8_t>(scratch);
}

namespace {

// One batch of frames of the kind: their stored bytes, read, and the frames
// inflating. Made in place and never moved: the inflater holds spans of its
// buffers.
struct FrameBatch {
  std::vector<std::size_t> picked;  // frame indexes, in stream order
  std::uint64_t stored_sum = 0;
  std::uint64_t records_sum = 0;
  std::vector<UninitBytes> scratch = std::vector<UninitBytes>(kBatchMaxFrames);
  std::vector<UninitBytes> outputs = std::vector<UninitBytes>(kBatchMaxFrames);
  std::vector<FrameJob> jobs;
  std::vector<std::uint64_t> trailer_sizes;  // per frame of the batch
  // Per frame of the batch, its bytes where an earlier read kept them;
  // empty for a scan without kept frames.
  std::vector<std::optional<HeldFrame>> held;
  // Made before its turn, every frame handed to the pool.
  bool ahead = false;
  // Last, so that it goes first: its jobs inflate into the buffers above.
  std::optional<FrameInflateAhead> inflater;

  // The batch from frame `first` (of the kind), the first whatever its
  // sizes (stored or stated), taken across the frames of other kinds between its runs: runs
  // are often a frame or two long, and a batch of one frame inflates on
  // one thread alone. The runs are still handed on one by one, in stream
  // order.
  void pick(std::span<const StreamedFrameEntry> frames, std::size_t first,
            const RunScanRequest& request) {
    inflater.reset();
    ahead = false;
    jobs.clear();
    trailer_sizes.clear();
    held.clear();
    picked.assign(1, first);
    stored_sum = frames[first].stored_len;
    records_sum = frames[first].records_len;
    for (std::size_t k = first + 1; k < frames.size() && picked.size() < kBatchMaxFrames; ++k) {
      if (frames[k].frame_kind != request.frame_kind) continue;
      const std::uint64_t s = saturating_add(stored_sum, frames[k].stored_len);
      const std::uint64_t r = saturating_add(records_sum, frames[k].records_len);
      if (s > request.batch_bytes || r > request.batch_bytes) break;
      stored_sum = s;
      records_sum = r;
      picked.push_back(k);
    }
  }

  // The picked frames' stored bytes; a frame that does not read ends the
  // batch before it, and fails when its turn comes, after the frames
  // before it were handed on: the error is the first frame's.
  RvtResult<void> read(std::span<const StreamedFrameEntry> frames, StoredFrameSource& source,
                       const RunScanRequest& request) {
    for (std::size_t n = 0; n < picked.size(); ++n) {
      const StreamedFrameEntry& frame = frames[picked[n]];
      auto stored = source.stored(frame, scratch[n]);
      if (!stored) {
        if (n == 0) return fail(std::move(stored.error()));
        picked.resize(n);
        break;
      }
      jobs.push_back({*stored, frame.member_offset, frame.records_len, frame.frame_kind});
      if (request.held_frames)
        held.push_back(
            request.held_frames->take(frame.member_offset, *stored, request.max_inflated_bytes));
    }
    // Read before the stored bytes go, as each frame inflates.
    for (const FrameJob& job : jobs) {
      const auto stated =
          believable_stated_size(job.stored.first(stored_member_len(job.stored)),
                                 std::min(request.max_inflated_bytes, kMemberReserveBytes));
      trailer_sizes.push_back(stated.value_or(job.records_len));
    }
    return {};
  }

  // A frame read through the stream's reader lies in its scratch buffer,
  // freed as soon as the frame has inflated. A batch of one frame taken at
  // once (each batch of a walk that holds nothing in flight) has no later
  // frames to inflate ahead: its frame is inflated by the scan, as the
  // inflater would inflate it on this thread, without the inflater's
  // states shared with the pool, three blocks taken and given back per
  // frame.
  void start_inflating(const RunScanRequest& request, FrameInflateAhead::FirstFrame first) {
    ahead = first == FrameInflateAhead::FirstFrame::Pool;
    const bool any_held = std::ranges::any_of(held, [](const auto& h) { return h.has_value(); });
    if ((jobs.size() > 1 || ahead) && !any_held)
      inflater.emplace(jobs, request.max_inflated_bytes, outputs,
                       std::span(scratch).first(jobs.size()), first);
  }

  // Buffers are kept for the next batch, but not the memory of an
  // oversized frame.
  void release() {
    inflater.reset();
    held.clear();
    for (std::size_t k = 0; k < picked.size(); ++k) {
      release_if_large(scratch[k]);
      release_if_large(outputs[k]);
    }
  }
};

// The first frame of the kind from `from` on, or the frames' end.
std::size_t next_of_kind(std::span<const StreamedFrameEntry> frames, std::size_t from,
                         std::uint32_t kind) {
  while (from < frames.size() && frames[from].frame_kind != kind) ++from;
  return from;
}

}  // namespace

RvtResult<RunScanStats> scan_runs(std::span<const StreamedFrameEntry> frames,
                                  StoredFrameSource& source, const RunScanRequest& request,
                                  const RunVisitor& visitor) {
  RunScanStats stats;
  RunJoiner joiner(request, visitor, stats);
  // The batch being handed on and the one after it, inflating meanwhile
  // when the request asks for it.
  FrameBatch batches[2];
  std::size_t current = 0;
  bool next_started = false;
  // The first frame of the last batch `before_batch` was called for: a
  // batch whose read ahead failed at its first frame is picked and read
  // again at its turn, and is still one batch to the caller.
  std::optional<std::size_t> announced;
  const auto announce = [&](const FrameBatch& batch) {
    if (!request.before_batch || announced == batch.picked.front()) return;
    announced = batch.picked.front();
    request.before_batch(batch.records_sum);
  };
  // Per frame, one past the last frame of its run (the frames of the kind
  // that follow it without one of another kind between).
  std::vector<std::size_t> run_end(frames.size());
  for (std::size_t k = frames.size(); k-- > 0;) {
    const bool joins_next = k + 1 < frames.size() &&
                            frames[k + 1].frame_kind == request.frame_kind &&
                            frames[k].frame_kind == request.frame_kind;
    run_end[k] = joins_next ? run_end[k + 1] : k + 1;
  }
  std::size_t i = 0;
  auto stopped = [&] {
    stats.stopped = true;
    return stats;
  };
  for (;;) {
    if (i == frames.size() || frames[i].frame_kind != request.frame_kind) {
      auto step = joiner.flush();
      if (!step) return fail(std::move(step.error()));
      if (*step == VisitStep::Stop) return stopped();
      if (i == frames.size()) return stats;
      ++i;
      continue;
    }
    FrameBatch& batch = batches[current];
    // The batch started ahead begins at the frame of the kind after the
    // batch before, where the walk now is.
    if (!next_started) {
      batch.pick(frames, i, request);
      announce(batch);
      if (auto read = batch.read(frames, source, request); !read)
        return fail(std::move(read.error()));
      batch.start_inflating(request, FrameInflateAhead::FirstFrame::Caller);
    }
    next_started = false;
    const std::vector<std::size_t>& picked = batch.picked;
    const std::vector<FrameJob>& jobs = batch.jobs;
    const std::vector<std::uint64_t>& trailer_sizes = batch.trailer_sizes;
    std::vector<UninitBytes>& outputs = batch.outputs;
    // The next batch is read and handed to the pool before this one's
    // frames are joined and handed on: on many threads the frames the scan
    // inflated itself, a batch's first and those the pool had not reached
    // by their turn, were half of the scan thread's time in the walk of a
    // large project, and that thread's work is what the pool's decoding
    // waits on. A batch beyond the room of one (a first frame larger than
    // it, stored or stated: a frame that states few records may store up to
    // the frame limit) waits for its turn, as the caller's room in flight
    // and the bound on what two groups hold at once ask.
    if (request.inflate_ahead) {
      FrameBatch& next = batches[1 - current];
      const std::size_t first = next_of_kind(frames, picked.back() + 1, request.frame_kind);
      if (first < frames.size()) {
        next.pick(frames, first, request);
        if (next.stored_sum <= request.batch_bytes && next.records_sum <= request.batch_bytes) {
          announce(next);
          // A first frame that does not read is read again at its turn,
          // and fails there.
          next_started = next.read(frames, source, request).has_value();
          if (next_started) next.start_inflating(request, FrameInflateAhead::FirstFrame::Pool);
        }
      }
    }
    std::optional<FrameInflateAhead>& inflater = batch.inflater;
    for (std::size_t k = 0; k < jobs.size(); ++k) {
      if (k > 0 && picked[k] != picked[k - 1] + 1) {
        // Frames of other kinds lay between: the run before ends.
        auto step = joiner.flush();
        if (!step) return fail(std::move(step.error()));
        if (*step == VisitStep::Stop) return stopped();
      }
      const std::size_t at = picked[k];
      std::size_t batch_run_end = k + 1;
      while (batch_run_end < jobs.size() && picked[batch_run_end] == at + batch_run_end - k)
        ++batch_run_end;
      const LaterFrames later{
          frames.subspan(at + 1, run_end[at] - at - 1),
          std::span<const std::uint64_t>(trailer_sizes).subspan(k + 1, batch_run_end - k - 1)};
      // A batch's first frame taken at once is inflated on this thread
      // alone (the pool takes only the later ones), so it may inflate
      // straight into the bytes it joins; any other frame's bytes are the
      // whole of its output buffer.
      UninitBytes* room =
          k == 0 && !batch.ahead ? joiner.room_to_inflate(trailer_sizes[0], later) : nullptr;
      RvtResult<std::uint64_t> inflated = 0;
      if (k < batch.held.size() && batch.held[k]) {
        std::optional<HeldFrame>& kept = batch.held[k];
        UninitBytes& into = room != nullptr ? *room : outputs[k];
        if (room == nullptr) into.clear();
        into.insert(into.end(), kept->bytes.begin(), kept->bytes.end());
        inflated = kept->bytes.size();
        kept.reset();
        UninitBytes().swap(batch.scratch[k]);
      } else if (room != nullptr || !inflater) {
        // Without the inflater a batch's frames other than its first are
        // those beside a kept one.
        UninitBytes& into = room != nullptr ? *room : outputs[k];
        if (room == nullptr) into.clear();
        const std::size_t before = into.size();
        auto done = append_streamed_frame(jobs[k], request.max_inflated_bytes, into);
        // Its stored bytes go now, as the inflater lets a frame's go.
        UninitBytes().swap(batch.scratch[k]);
        if (done) {
          inflated = into.size() - before;
        } else {
          inflated = fail(std::move(done.error()));
        }
      } else if (auto bytes = inflater->take(k)) {
        inflated = bytes->size();
      } else {
        inflated = fail(std::move(bytes.error()));
      }
      if (!inflated) {
        if (request.unreadable == UnreadableFrame::Fail) return fail(std::move(inflated.error()));
        ++stats.skipped_frames;
        auto step = joiner.flush();
        if (!step) return fail(std::move(step.error()));
        if (*step == VisitStep::Stop) return stopped();
        continue;
      }
      ++stats.frames_inflated;
      stats.bytes_inflated += *inflated;
      if (request.inflated_frames) request.inflated_frames->push_back({at, *inflated});
      auto step = room != nullptr ? joiner.appended(jobs[0].records_len, *inflated, later)
                                  : joiner.append(jobs[k].member_offset, jobs[k].records_len,
                                                  outputs[k], later);
      // Consumed: a large frame's memory goes now, not at the batch's end.
      release_if_large(outputs[k]);
      if (!step) return fail(std::move(step.error()));
      if (*step == VisitStep::Stop) return stopped();
    }
    batch.release();
    i = picked.back() + 1;
    current = 1 - current;
  }
}

}  // namespace quelmar
