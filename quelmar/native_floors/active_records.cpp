/*
 * Finds the current record of an element in a project file and lists the record segments the
 * lookups search. Calls go down through one chain: a partition stream is read and cut into frames,
 * the runs of one frame kind are inflated into segments, and the segments are searched for an
 * element ID. Three sources feed that search: a full scan, an adopted segment index, or an earlier
 * lookup overlaid with the segments a commit wrote. What is read or inflated is kept in mutable
 * members filled by const methods without a lock, so calls on one lookup must come one at a time.
 * An index that turns out not to match the frames is dropped and the scan takes over.
 */
#include "quelmar/native_floors/active_records.hpp"

#include <algorithm>
#include <set>
#include <tuple>

#include <fmt/format.h>
#include <tbb/parallel_for.h>

#include "quelmar/archive/field_values.hpp"
#include "quelmar/base/endian.hpp"
#include "quelmar/container/bch.hpp"
#include "quelmar/container/bch_parity.hpp"
#include "quelmar/element_index/run_segments.hpp"
#include "quelmar/partitions/frame_layout.hpp"
#include "quelmar/partitions/partition_index.hpp"
#include "quelmar/partitions/partition_scan.hpp"
#include "quelmar/visitors/record_visitors.hpp"

namespace quelmar {
namespace {

// The refusals write a kind in lower-case hexadecimal, so 102 reads 0x66.
std::string kind_text(std::uint32_t kind) { return fmt::format("0x{:x}", kind); }

bool kept_kind(std::uint32_t frame_kind) {
  return frame_kind == kPlainFrameKind || frame_kind == kElementFrameKind ||
         frame_kind == kGraphicsFrameKind;
}

}  // namespace

RvtError element_error(std::int64_t id, std::string_view message) {
  return RvtError::malformed(fmt::format("element {}: {}", id, message));
}

NativeRecordLookup::NativeRecordLookup(const RvtFile& file, const ClassTable& classes)
    : file_(file), classes_(classes) {
  // Names shorter than the 11 characters of "Partitions/" are left out. The listing order is kept,
  // and a position in partitions_ serves as the stream number throughout.
  for (std::string& name : partition_stream_names(file))
    if (name.size() >= 11) partitions_.push_back(std::move(name));
  // Sized once and not resized afterwards, so the pointers that partition() returns into read_
  // stay good as long as the lookup lives.
  read_.resize(partitions_.size());
}

// Only a pointer to the earlier lookup is held, so `before` must outlive this one.
NativeRecordLookup::NativeRecordLookup(const RvtFile& file, const ClassTable& classes,
                                       const NativeRecordLookup& before,
                                       std::vector<InflatedRun> written)
    : NativeRecordLookup(file, classes) {
  // With different partitions before_ stays null and `written` is dropped. The delegated
  // constructor has already set up a plain scanning lookup by then.
  if (partitions_ == before.partitions_) {
    before_ = &before;
    written_ = std::move(written);
  }
}

NativeRecordLookup::NativeRecordLookup(const RvtFile& file, const ClassTable& classes,
                                       std::shared_ptr<const SegmentIndex> index,
                                       std::vector<InflatedRun> inflated)
    : NativeRecordLookup(file, classes) {
  // The result is ignored on purpose of fallback: a refused index leaves index_ null, and every
  // lookup then scans the partitions.
  adopt_index(std::move(index), std::move(inflated));
}

bool NativeRecordLookup::adopt_index(std::shared_ptr<const SegmentIndex> index,
                                     std::vector<InflatedRun> inflated) {
  // All refusals come before the first change, so a false return leaves an index adopted earlier
  // in place.
  if (!index || before_ || index->streams != partitions_) return false;
  index_ = std::move(index);
  // Kept segments are keyed by their position in the index, and the same number may mean another
  // segment in the new one.
  indexed_.clear();
  for (InflatedRun& run : inflated) {
    const auto stream = std::ranges::find(partitions_, run.partition) - partitions_.begin();
    const IndexedSegment key{static_cast<std::uint32_t>(stream), run.frame_kind, run.first_frame,
                             run.frames};
    // Stream, kind, first frame and frame count must all agree. A run that matches no segment of
    // the index is discarded, and its records are inflated again when needed.
    const auto at = std::ranges::find(index_->segments, key);
    if (at != index_->segments.end())
      indexed_.emplace(static_cast<std::uint32_t>(at - index_->segments.begin()), std::move(run));
  }
  return true;
}

// The outer optional says whether the globals were looked at, the inner one whether they gave a
// delta. A file without one is therefore examined only once too.
const std::optional<AppendedPartitionDelta>& NativeRecordLookup::globals() const {
  if (!globals_) globals_.emplace(appended_partition_delta(file_, classes_, partitions_));
  return *globals_;
}

RvtResult<const NativeRecordLookup::Partition*> NativeRecordLookup::partition(
    std::size_t at) const {
  // Only a complete partition is stored in read_. A failed read leaves the slot empty, and the
  // next call tries again.
  if (read_[at]) return &*read_[at];
  const std::string& name = partitions_[at];
  // A stream cannot be longer than the file that holds it.
  auto stored = file_.read_stream(name, file_.bytes().size());
  if (!stored) return fail(stored.error());
  Partition p;
  p.located.name = name;
  auto framed = file_.checksum_blocks();
  if (!framed) return fail(framed.error());
  if (*framed) {
    // This has to come before the split, which takes the stored bytes over by move.
    p.located.final_reproduced = stored_final_block_reproduced(*stored);
    ChecksumBlockSplit split = split_checksum_blocks_in_place(std::move(*stored));
    p.payload = std::move(split.payload);
    p.located.blocks = std::move(split.blocks);
  } else {
    p.payload = std::move(*stored);
  }
  PartitionIndex index = partition_frames_of(p.payload);
  // A frame list cut off at the limit could lack the frames of a record, which would then pass for
  // not stored, so the partition is refused whole.
  if (index.frame_limit_reached)
    return fail(RvtError::limit_exceeded(name + ": too many partition frames"));
  p.located.frames = std::move(index.frames);
  read_[at].emplace(std::move(p));
  return &*read_[at];
}

RvtResult<void> NativeRecordLookup::scan_partition(std::size_t at, std::uint32_t frame_kind,
                                                   std::vector<InflatedRun>& out) const {
  auto read = partition(at);
  if (!read) return fail(read.error());
  const Partition& p = **read;
  const std::string& name = partitions_[at];
  const std::span<const PartitionFrame> frames = p.located.frames;
  // Each pair is a half-open range of frame positions: a run of frames 4, 5 and 6 is kept as 4 and
  // 7, and the search goes on at 7.
  std::vector<std::pair<std::size_t, std::size_t>> runs;
  for (std::size_t first = 0; first < frames.size();) {
    const std::size_t last = run_end(frames, first);
    if (frames[first].frame_kind == frame_kind) runs.emplace_back(first, last);
    first = last;
  }
  const unsigned id_width = element_id_width(classes_);
  const std::uint64_t limit = file_.limits().max_inflated_bytes;
  // One slot per run, sized before the parallel loop. Task i writes only to found[i] and
  // errors[i], so the tasks need no lock.
  std::vector<std::vector<InflatedRun>> found(runs.size());
  std::vector<std::optional<RvtError>> errors(runs.size());
  // Every run of the kind side by side on the pool, its frames inflated
  // ahead: most of a project's element records lie in one run.
  tbb::parallel_for(std::size_t{0}, runs.size(), [&](std::size_t i) {
    RunState segment;
    auto done = for_each_run_segment(
        p.payload, frames, runs[i].first, runs[i].second, id_width, limit, name, segment,
        [&](RunState& seg) -> RvtResult<void> {
          // The frames of a segment are consecutive, so the first position and the count describe
          // them: frames 12, 13 and 14 become 12 and 3. The bytes and records are moved out, not
          // copied.
          found[i].push_back({name, seg.kind, std::move(seg.joined), std::move(seg.records),
                              static_cast<std::uint32_t>(seg.frames.front()),
                              static_cast<std::uint32_t>(seg.frames.size())});
          return {};
        },
        RunInflation::AheadOnPool);
    if (!done) errors[i] = done.error();
  });
  // Collecting in run order after the loop makes the result independent of which task ended first,
  // and the error reported is that of the earliest failing run. By then `out` may already hold the
  // runs before it, so a caller must discard it on failure.
  for (std::size_t i = 0; i < runs.size(); ++i) {
    if (errors[i]) return fail(std::move(*errors[i]));
    for (InflatedRun& run : found[i]) out.push_back(std::move(run));
  }
  return {};
}

RvtResult<std::shared_ptr<const std::vector<InflatedRun>>> NativeRecordLookup::runs(
    std::uint32_t frame_kind) const {
  // Only successful results are kept, so a kind whose scan failed is scanned again on the next
  // call.
  if (const auto kept = kept_.find(frame_kind); kept != kept_.end()) return kept->second;
  if (!kept_kind(frame_kind))
    return fail(RvtError::not_supported(
        fmt::format("native record lookup of frame kind {}", kind_text(frame_kind))));
  // No endless recursion arises between runs() and segments(): with before_ set, segments() asks
  // the earlier lookup for its runs, and without it segments() calls runs(), which then scans.
  if (before_) {
    // The new file's segments: `before`'s, but for those the written ones
    // stand for.
    auto own = segments(frame_kind);
    if (!own) return fail(own.error());
    auto out = std::make_shared<std::vector<InflatedRun>>();
    // The segments are copied, so this list no longer points into the earlier lookup.
    for (const InflatedRun* run : *own) out->push_back(*run);
    return kept_.emplace(frame_kind, std::move(out)).first->second;
  }
  // Each kind is inflated on its first need only: a reader of one kind
  // (the roofs' element records) leaves the others' frames compressed.
  std::vector<InflatedRun> scanned;
  for (std::size_t at = 0; at < partitions_.size(); ++at)
    if (auto done = scan_partition(at, frame_kind, scanned); !done) return fail(done.error());
  return kept_
      .emplace(frame_kind, std::make_shared<const std::vector<InflatedRun>>(std::move(scanned)))
      .first->second;
}

RvtResult<std::vector<const InflatedRun*>> NativeRecordLookup::segments(
    std::uint32_t frame_kind) const {
  std::vector<const InflatedRun*> out;
  if (!before_) {
    auto all = runs(frame_kind);
    if (!all) return fail(all.error());
    // These pointers lead into the list held by kept_, which is not removed while the lookup
    // lives.
    for (const InflatedRun& run : **all) out.push_back(&run);
    return out;
  }
  auto stored = before_->runs(frame_kind);
  if (!stored) return fail(stored.error());
  // A written segment holds every record of the stored segments it was
  // written from: a stored segment whose first record one of them holds is
  // one of those.
  std::set<std::pair<std::string_view, std::uint64_t>> replaced;
  // Only written segments of the same kind count, and IDs are paired with their partition, because
  // the same element may be stored in several partitions. If a stored segment holds 10, 11 and 12
  // and the written ones hold 10 to 12, its first ID 10 is in the set and it is left out; a stored
  // segment starting with 20 stays.
  for (const InflatedRun& w : written_)
    if (w.frame_kind == frame_kind)
      for (const RecordSpan& span : w.records) replaced.emplace(w.partition, span.id);
  // The outer loop keeps the segments of one partition together, which the duplicate check in
  // pick() relies on. Within a partition the stored segments that remain come first and the
  // written ones after them. A segment without records has no first ID to test and is kept.
  for (const std::string& partition : partitions_) {
    for (const InflatedRun& run : **stored)
      if (run.partition == partition &&
          (run.records.empty() || !replaced.contains({partition, run.records.front().id})))
        out.push_back(&run);
    for (const InflatedRun& w : written_)
      if (w.frame_kind == frame_kind && w.partition == partition) out.push_back(&w);
  }
  return out;
}

RvtResult<ActiveRecord> NativeRecordLookup::find(std::int64_t id, std::uint32_t frame_kind) const {
  if (index_) {
    auto copies = indexed_copies(id, frame_kind);
    if (!copies) return fail(copies.error());
    // An empty list still counts as an answer: the index holds no copy, and pick() reports the
    // record as not found. Only a missing list, given when the index was dropped, leads on to the
    // scan.
    if (*copies) return pick(id, frame_kind, **copies);
  }
  auto all = segments(frame_kind);
  if (!all) return fail(all.error());
  return pick(id, frame_kind, *all);
}

RvtResult<ActiveRecord> NativeRecordLookup::pick(std::int64_t id, std::uint32_t frame_kind,
                                                 std::span<const InflatedRun* const> all) const {
  std::vector<ActiveRecord> candidates;
  const std::string* last = nullptr;  // the partition of the last copy
  for (const InflatedRun* run : all) {
    for (const RecordSpan& span : run->records) {
      if (span_element_id(span) != id) continue;
      // Comparing with the last copy's partition is enough because the segments come grouped by
      // partition. Two copies in one partition are refused; copies in different partitions become
      // candidates.
      if (last && *last == run->partition)
        return fail(element_error(id, fmt::format("duplicate native record {} in {}",
                                                  kind_text(frame_kind), run->partition)));
      DecodedRecord record = decode_span(classes_, run->bytes, span);
      // This applies to every copy, so an older copy that does not decode to its end refuses the
      // lookup even when another one is current.
      if (!decoded_to_body_end(record, span))
        return fail(element_error(id, fmt::format("incomplete native record {} in {}",
                                                  kind_text(frame_kind), run->partition)));
      candidates.push_back({run->partition, std::move(record)});
      last = &run->partition;
    }
  }
  if (candidates.empty())
    return fail(
        element_error(id, fmt::format("native record {} was not found", kind_text(frame_kind))));
  // The last save changed the element when its number lies above greatest_before and not above
  // greatest_after: with 40 and 42, the numbers 41 and 42 qualify and 40 does not. The copy in the
  // delta's partition is then the current one. If it is missing there, the lookup fails instead of
  // returning an older copy.
  if (const auto& delta = globals()) {
    const auto modified = delta->last_modified.find(id);
    if (modified != delta->last_modified.end() && modified->second > delta->greatest_before &&
        modified->second <= delta->greatest_after) {
      for (ActiveRecord& c : candidates)
        if (c.partition == delta->partition) return std::move(c);
      return fail(
          element_error(id, fmt::format("native record {} is missing from active partition {}",
                                        kind_text(frame_kind), delta->partition)));
    }
  }
  // Without word from the globals nothing ranks the copies, so only a single one is accepted.
  if (candidates.size() != 1)
    return fail(element_error(
        id, fmt::format("active floor record {} revision is ambiguous", kind_text(frame_kind))));
  return std::move(candidates.front());
}

RvtResult<ActiveRecord> NativeRecordLookup::element(std::int64_t id) const {
  auto found = find(id, kElementFrameKind);
  if (!found) return found;
  // The record was found by the ID in its framing; this compares it with the ID inside the decoded
  // archive, so the two must agree.
  const Object* root = found->record.root();
  if (!root || positive_field_element_id(*root, "m_id") != id)
    return fail(element_error(id, "native element archive has a different element ID"));
  return found;
}

RvtResult<std::shared_ptr<const RecordLocations>> NativeRecordLookup::locations_of(
    const std::vector<std::pair<std::int64_t, std::uint32_t>>& records) const {
  if (before_)
    return fail(RvtError::not_supported("record locations of a file read from another one"));
  auto out = std::make_shared<RecordLocations>();
  out->id_width = element_id_width(classes_);
  // Every partition is added, even one holding none of the records, so that a record's stream
  // number is also its position in `streams`.
  for (std::size_t at = 0; at < partitions_.size(); ++at) {
    auto read = partition(at);
    if (!read) return fail(read.error());
    out->streams.push_back((*read)->located);
  }
  for (const auto& [id, kind] : records) {
    // With an index the positions are copied from it and no segment is inflated. Either way, a
    // record with no stored copy adds no entry and raises no error.
    if (index_) {
      for (const IndexedRecord& r : index_->find(static_cast<std::uint64_t>(id), kind)) {
        const IndexedSegment& seg = index_->segments[r.segment];
        out->records.push_back({r.id, kind, seg.stream, seg.first_frame, seg.frames});
      }
      continue;
    }
    auto all = segments(kind);
    if (!all) return fail(all.error());
    for (const InflatedRun* run : *all) {
      const auto stream = static_cast<std::uint32_t>(
          std::ranges::find(partitions_, run->partition) - partitions_.begin());
      for (const RecordSpan& span : run->records)
        if (span_element_id(span) == id)
          out->records.push_back({span.id, kind, stream, run->first_frame, run->frames});
    }
  }
  // Sorting makes the order independent of the order in which the records were asked for.
  std::ranges::sort(out->records, [](const RecordLocation& a, const RecordLocation& b) {
    return std::tie(a.id, a.frame_kind, a.stream, a.first_frame) <
           std::tie(b.id, b.frame_kind, b.stream, b.first_frame);
  });
  return std::shared_ptr<const RecordLocations>(std::move(out));
}

// Null and an error mean different things here: null says the index does not fit these frames and
// the caller should scan, while an error is a failed read or inflation and is passed on.
RvtResult<const InflatedRun*> NativeRecordLookup::indexed_segment(std::uint32_t at) const {
  if (const auto kept = indexed_.find(at); kept != indexed_.end()) return &kept->second;
  const IndexedSegment& seg = index_->segments[at];
  auto read = partition(seg.stream);
  if (!read) return fail(read.error());
  const Partition& p = **read;
  const std::span<const PartitionFrame> frames = p.located.frames;
  // Widened before the addition, so that two large 32-bit values do not wrap where size_t has 64
  // bits. The range check below must precede the loop that reads frames[f].
  const std::size_t end = std::size_t{seg.first_frame} + seg.frames;
  if (seg.frames == 0 || end > frames.size()) return nullptr;
  for (std::size_t f = seg.first_frame; f < end; ++f)
    if (frames[f].frame_kind != seg.frame_kind) return nullptr;
  // A segment begins and ends on record boundaries, so its frames scanned
  // alone make it again, as a scan of the whole run cut it.
  std::optional<InflatedRun> made;
  bool one = true;
  RunState state;
  auto done =
      for_each_run_segment(p.payload, frames, seg.first_frame, end, element_id_width(classes_),
                           file_.limits().max_inflated_bytes, partitions_[seg.stream], state,
                           [&](RunState& s) -> RvtResult<void> {
                             // Turns false as soon as a second segment arrives. If the index
                             // claims three frames and the scan cuts them into segments of one and
                             // two, the result is null.
                             one = one && !made;
                             made = InflatedRun{partitions_[seg.stream],
                                                s.kind,
                                                std::move(s.joined),
                                                std::move(s.records),
                                                static_cast<std::uint32_t>(s.frames.front()),
                                                static_cast<std::uint32_t>(s.frames.size())};
                             return {};
                           });
  if (!done) return fail(done.error());
  if (!one || !made || made->frames != seg.frames) return nullptr;
  // Map entries do not move when others are added, so the pointer holds until indexed_ is cleared
  // or the lookup ends.
  return &indexed_.emplace(at, std::move(*made)).first->second;
}

RvtResult<std::optional<std::vector<const InflatedRun*>>> NativeRecordLookup::indexed_copies(
    std::int64_t id, std::uint32_t frame_kind) const {
  std::vector<const InflatedRun*> out;
  std::optional<std::uint32_t> last;
  for (const IndexedRecord& r : index_->find(static_cast<std::uint64_t>(id), frame_kind)) {
    // pick() walks all records of a segment, so a segment listed twice would make one copy look
    // like a duplicate. Entries of the same segment are expected next to each other.
    if (last == r.segment) continue;
    last = r.segment;
    auto run = indexed_segment(r.segment);
    if (!run) return fail(run.error());
    if (!*run) {
      // The pointers gathered so far lead into indexed_ and must not be returned once it is
      // cleared. The loop has to end here as well, since its next turn would go through index_,
      // now null.
      index_.reset();
      indexed_.clear();
      return std::optional<std::vector<const InflatedRun*>>{};
    }
    out.push_back(*run);
  }
  return std::optional(std::move(out));
}

RvtResult<std::vector<const InflatedRun*>> NativeRecordLookup::segments_mentioning(
    std::uint32_t form) const {
  std::vector<const InflatedRun*> out;
  // An index that does not cover the form cannot rule any segment out, so all header and element
  // segments are returned instead.
  if (index_ && index_->covers_form(form)) {
    std::vector<std::uint32_t> held;
    for (const IndexedMention& m : index_->mentions_of(form)) held.push_back(m.segment);
    // Partition by partition, headers before elements.
    std::ranges::stable_sort(held, [&](std::uint32_t a, std::uint32_t b) {
      const IndexedSegment& x = index_->segments[a];
      const IndexedSegment& y = index_->segments[b];
      return std::tie(x.stream, x.frame_kind) < std::tie(y.stream, y.frame_kind);
    });
    bool holds = true;
    for (const std::uint32_t at : held) {
      auto run = indexed_segment(at);
      if (!run) return fail(run.error());
      if (!*run) {
        holds = false;
        break;
      }
      out.push_back(*run);
    }
    if (holds) return out;
    index_.reset();
    indexed_.clear();
    // Emptied together with indexed_, whose segments it points to, before the scan fills it anew.
    out.clear();
  }
  auto headers = runs(kPlainFrameKind);
  if (!headers) return fail(headers.error());
  auto elements = runs(kElementFrameKind);
  if (!elements) return fail(elements.error());
  // Each list covers all partitions for one kind, so they are interleaved here: headers of the
  // first partition, its elements, then the second partition.
  for (const std::string& partition : partitions_)
    for (const auto* kind : {&**headers, &**elements})
      for (const InflatedRun& run : *kind)
        if (run.partition == partition) out.push_back(&run);
  return out;
}

RvtResult<std::set<std::int64_t>> NativeRecordLookup::elements_of_class(
    std::uint16_t base_tag) const {
  std::set<std::int64_t> out;
  if (index_) {
    // The index already carries the class tags, so nothing is inflated. Records without a tag are
    // passed over, and the set lists an element stored in several partitions once.
    for (const IndexedRecord& r : index_->records)
      if (r.frame_kind == kElementFrameKind && r.class_tag &&
          classes_.derives_from(*r.class_tag, base_tag))
        out.insert(static_cast<std::int64_t>(r.id));
    return out;
  }
  auto all = runs(kElementFrameKind);
  if (!all) return fail(all.error());
  // The class tag is the first two bytes of a record, low byte first: 34 12 gives 0x1234. A record
  // shorter than that, or reaching past the segment's bytes, is skipped before the load.
  for (const InflatedRun& run : **all)
    for (const RecordSpan& span : run.records)
      if (span.len >= 2 && span.offset + 2 <= run.bytes.size() &&
          classes_.derives_from(load_u16le(run.bytes.data() + span.offset), base_tag))
        out.insert(span_element_id(span));
  return out;
}

RvtResult<std::span<const PartitionFrame>> NativeRecordLookup::frames_of(std::size_t at) const {
  auto read = partition(at);
  if (!read) return fail(read.error());
  // The span looks into the partition kept in read_, so it must not outlive the lookup.
  return std::span<const PartitionFrame>((*read)->located.frames);
}

RvtResult<std::shared_ptr<const SegmentIndex>> NativeRecordLookup::segment_index() const {
  if (index_) return index_;
  if (built_) return built_;
  if (before_)
    return fail(RvtError::not_supported("segment index of a file read from another one"));
  std::vector<std::span<const PartitionFrame>> frames;
  for (std::size_t at = 0; at < partitions_.size(); ++at) {
    auto f = frames_of(at);
    if (!f) return fail(f.error());
    frames.push_back(*f);
  }
  std::vector<ScannedSegment> scanned;
  // All three kinds are inflated and stay in kept_, so later scanning lookups find them ready.
  for (const std::uint32_t kind : {kPlainFrameKind, kElementFrameKind, kGraphicsFrameKind}) {
    auto all = runs(kind);
    if (!all) return fail(all.error());
    for (const InflatedRun& run : **all) {
      const auto stream = static_cast<std::uint32_t>(std::ranges::find(partitions_, run.partition) -
                                                     partitions_.begin());
      scanned.push_back(
          {stream, run.frame_kind, run.first_frame, run.frames, run.bytes, run.records});
    }
  }
  // The segments were gathered kind by kind, which puts the headers of stream 1 before the
  // elements of stream 0. They are brought back into stream and frame order for the index.
  std::ranges::stable_sort(scanned, [](const ScannedSegment& a, const ScannedSegment& b) {
    return std::tie(a.stream, a.first_frame) < std::tie(b.stream, b.first_frame);
  });
  // Kept apart from index_, so building an index does not change how find() searches: it goes on
  // using the scanned segments.
  built_ = std::make_shared<const SegmentIndex>(build_segment_index(partitions_, frames, scanned));
  return built_;
}

}  // namespace quelmar
