#include "quelmar/partitions/partition_scan.hpp"

#include <algorithm>

#include <fmt/format.h>

#include "quelmar/container/reader.hpp"
#include "quelmar/partitions/captured_classes.hpp"
#include "quelmar/partitions/partition_index.hpp"
#include "quelmar/partitions/partition_reader.hpp"
#include "quelmar/partitions/record_capture.hpp"
#include "quelmar/schema/class_table.hpp"

namespace quelmar {
namespace {

constexpr std::string_view partition_prefix = "Partitions/";

RvtResult<RunScanStats> scan_whole_stream(const RvtFile& file, std::string_view stream_name,
                                          const RunScanRequest& request,
                                          const RunVisitor& visitor) {
  auto payload = file.read_stream_payload(stream_name, file.limits().max_stream_bytes);
  if (!payload) return fail(std::move(payload.error()));
  const PartitionIndex index = partition_frames_of(*payload);
  if (index.frame_limit_reached) {
    return fail(RvtError::limit_exceeded(
        fmt::format("partition '{}' exceeds the frame count limit", stream_name)));
  }
  std::vector<StreamedFrameEntry> frames;
  frames.reserve(index.frames.size());
  for (const PartitionFrame& f : index.frames) {
    frames.push_back({f.member_offset, f.stored_len, f.records_len, f.frame_kind});
  }
  PayloadFrameSource source(*payload);
  return scan_runs(frames, source, request, visitor);
}

}  // namespace

unsigned element_id_width(const ClassTable& classes) {
  return classes.has_32bit_element_ids() ? 4 : 8;
}

std::vector<std::string> partition_stream_names(const RvtFile& file) {
  std::vector<std::string> names;
  for (auto& name : file.list_streams()) {
    if (name.size() > partition_prefix.size() && name.starts_with(partition_prefix)) {
      names.push_back(std::move(name));
    }
  }
  return names;
}

bool capture_serves(std::span<const std::string_view> wanted_classes) {
  return std::all_of(wanted_classes.begin(), wanted_classes.end(), is_captured_class);
}

RvtError skipped_frames_error(std::string_view stream_name, std::uint64_t skipped) {
  return RvtError::decompression_failed(
      fmt::format("partition '{}': {} frame(s) did not inflate", stream_name, skipped));
}

RvtResult<RunScanStats> scan_partition_runs(const RvtFile& file, std::string_view stream_name,
                                            unsigned id_width,
                                            std::span<const std::string_view> wanted_classes,
                                            const RecordCapture* capture,
                                            const ScanOptions& options, const RunVisitor& visitor) {
  if (capture != nullptr && !capture->empty() && capture_serves(wanted_classes)) {
    if (const CapturedRecords* copy = capture->captured(stream_name)) {
      // The pieces are one run to the visitor, handed over piece by piece
      // as a scan hands over a run's frames; a copy of no records is one
      // empty visit, as the stream's copy was before it came in pieces.
      RunScanStats stats;
      std::uint64_t consumed = 0;
      const std::size_t visits = std::max<std::size_t>(copy->pieces.size(), 1);
      for (std::size_t i = 0; i < visits && !stats.stopped; ++i) {
        const RunBytes piece = copy->pieces.empty() ? RunBytes() : RunBytes(copy->pieces[i]);
        ++stats.visits;
        auto step = visitor(RunView{piece, 0, consumed, options.frame_kind, nullptr});
        if (!step) return fail(std::move(step.error()));
        consumed += piece.size();
        stats.stopped = *step == VisitStep::Stop;
      }
      return stats;
    }
  }
  // A run is handed on in pieces of no more than a sixteenth of the
  // partition's stored size (16 KiB at least), as the open's walk hands on
  // its own: a later scan of a small project's partition (a group's members
  // are looked for in every record) held a piece of up to two megabytes and
  // the room it grew by, which was the peak of such a project's open.
  const std::uint64_t stored = file.stream_size(stream_name).value_or(0);
  const RunScanRequest request{
      .frame_kind = options.frame_kind,
      .id_width = id_width,
      .max_inflated_bytes = file.limits().max_inflated_bytes,
      .unreadable = options.unreadable,
      .visit_bytes = std::min(kVisitThresholdBytes, std::max(stored / 16, kLeastVisitBytes))};
  if (stream_exceeds_limit(file, stream_name)) {
    auto partition = read_partition(file, stream_name);
    if (!partition) return fail(std::move(partition.error()));
    ReaderFrameSource source(partition->reader, partition->max_inflated_bytes);
    RunScanRequest streamed = request;
    streamed.unreadable = UnreadableFrame::Fail;
    return scan_runs(partition->frames, source, streamed, visitor);
  }
  return scan_whole_stream(file, stream_name, request, visitor);
}

}  // namespace quelmar
