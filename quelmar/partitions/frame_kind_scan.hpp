#pragma once

// Scans of one frame kind over a partition indexed once with
// `read_partition`: always frame by frame through the stream reader, so any
// number of scans (for 101, 102 and 103 in turn, or several passes) can run
// on one index, each reading only the frames of its own kind. The visitor
// gets joined runs with their place in the stream (RunView); a frame of the
// kind that does not inflate ends the scan with DecompressionFailed.

#include <cstdint>
#include <optional>

#include "quelmar/partitions/partition_reader.hpp"
#include "quelmar/partitions/partition_scan.hpp"
#include "quelmar/partitions/run_scan.hpp"
#include "quelmar/partitions/scan_outcome.hpp"

namespace quelmar {

RvtResult<RunScanStats> scan_frame_kind_runs(StreamedPartition& partition, std::uint32_t frame_kind,
                                             unsigned id_width, const RunVisitor& visitor);

template <class T, class Visitor>
ScanOutcome<T> scan_frames_of_kind(StreamedPartition& partition, std::uint32_t frame_kind,
                                   unsigned id_width, Visitor&& visitor) {
  std::optional<T> found;
  const RunVisitor adapted = detail::adapt_visitor<T>(visitor, found);
  return detail::outcome_of<T>(scan_frame_kind_runs(partition, frame_kind, id_width, adapted),
                               found);
}

}  // namespace quelmar
