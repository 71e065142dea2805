/*
 * Runs one scan over an already indexed partition by handing its frames, reader and inflation
 * limit to `scan_runs`.
 */
#include "quelmar/partitions/frame_kind_scan.hpp"

namespace quelmar {

RvtResult<RunScanStats> scan_frame_kind_runs(StreamedPartition& partition, std::uint32_t frame_kind,
                                             unsigned id_width, const RunVisitor& visitor) {
  // The source lives for this call alone, so each scan wraps the partition's reader anew.
  ReaderFrameSource source(partition.reader, partition.max_inflated_bytes);
  const RunScanRequest request{.frame_kind = frame_kind,
                               .id_width = id_width,
                               .max_inflated_bytes = partition.max_inflated_bytes,
                               .unreadable = UnreadableFrame::Fail};
  return scan_runs(partition.frames, source, request, visitor);
}

}  // namespace quelmar
