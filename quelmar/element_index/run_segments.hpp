#pragma once

// Consecutive frames of one kind hold one run of records, and records cross
// frame boundaries, but most frame ends fall between two records. A run is
// cut into segments at those ends: a segment is a few consecutive frames
// whose bytes begin and end on record boundaries, so it can be scanned,
// edited and rebuilt on its own, and a commit never holds more of a run
// than the segments its records lie in. The cuts follow the batched
// partition scans (a frame end counts once everything before it is complete
// records), so a segment's records are exactly the run's records there.

#include <cstdint>
#include <functional>
#include <span>
#include <string>
#include <vector>

#include "quelmar/base/error.hpp"
#include "quelmar/partitions/partition_index.hpp"
#include "quelmar/partitions/record_framing.hpp"

namespace quelmar {

// A segment of a run: consecutive frames of one kind, inflated and joined
// (records cross frame boundaries), with the records found in them.
struct RunState {
  std::uint32_t kind = 0;
  std::vector<std::size_t> frames;  // indexes in the stream's frame index
  std::vector<std::uint64_t> ends;  // end of each frame in `joined`
  std::vector<std::uint8_t> joined;
  std::vector<RecordSpan> records;  // every record the scan finds in the run
};

// Where a run's frames inflate: one after another on the calling thread, or
// a group at a time on the pool while the caller takes them in order (for a
// scan of whole runs; a commit touches a few frames and keeps its thread).
enum class RunInflation : std::uint8_t { OnCaller, AheadOnPool };

// Segments the caller has the scan of already: asked with the first frame of
// each segment before it is inflated, it gives the number of frames from
// there whose segment it took on its own (0: none), which are then passed
// over. It may only take frames that are one segment as this scan would cut
// it, within the run.
using KnownSegments = std::function<std::size_t(std::size_t first_frame)>;

// Inflates frames [first, last) of `frames` (all of one kind) one after
// another into `segment` and hands every closed segment, with its records
// scanned, to `visit`, which may move it away; `segment` is emptied before
// the next one starts (its buffer kept when it was not moved). A segment
// larger than `limit` fails with "{name}: partition run too large"; a frame
// that does not inflate fails with the inflater's error. The segments, the
// visits and the failure are the same whichever `inflation`. Segments that
// `known` takes are neither inflated nor visited.
RvtResult<void> for_each_run_segment(std::span<const std::uint8_t> payload,
                                     std::span<const PartitionFrame> frames, std::size_t first,
                                     std::size_t last, unsigned id_width, std::uint64_t limit,
                                     const std::string& name, RunState& segment,
                                     const std::function<RvtResult<void>(RunState&)>& visit,
                                     RunInflation inflation = RunInflation::OnCaller,
                                     const KnownSegments& known = {});

// The end of the run of frames of one kind that starts at `first`.
std::size_t run_end(std::span<const PartitionFrame> frames, std::size_t first);

// Frame kinds that hold element records.
bool is_record_frame_kind(std::uint32_t kind);

}  // namespace quelmar
