#include "quelmar/grep_mesh/partition_feed.hpp"

#include <algorithm>
#include <utility>

#include <fmt/format.h>

#include "quelmar/base/check.hpp"
#include "quelmar/partitions/frame_layout.hpp"
#include "quelmar/partitions/partition_scan.hpp"
#include "quelmar/partitions/record_framing.hpp"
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
      drop_filtered_records(records, filter, stream);
      if (kind == kGraphicsFrameKind) {
        std::unordered_set<std::int64_t> run_seen;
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
    drop_filtered_records(records, filter, stream);
    plain_record_pass(scan, bytes, records);
  }
}

}  // namespace

void drop_filtered_records(std::vector<RecordSpan>& records, const RecordFilter* filter,
                           std::string_view stream) {
  if (!filter || filter->stream == stream || filter->ids.empty()) return;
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

RvtResult<FileGeometry> extract_file_geometry(const RvtFile& file) {
  auto table = quelmar::class_table(file);
  if (!table) return fail(std::move(table.error()));
  FileGeometry out;
  auto scan = GeometryScan::create(*table);
  if (!scan) return out;
  out.has_graphics_classes = true;
  for (const std::string& stream : partition_stream_names(file)) {
    ++out.partitions;
    auto payload = file.read_stream_payload(stream, file.limits().max_buffer_bytes);
    if (!payload) {
      out.partition_errors.push_back(fmt::format("{}: {}", stream, payload.error().display()));
      continue;
    }
    const InflatedPartition inflated = inflate_partition(*payload, file.limits().max_buffer_bytes);
    payload->clear();
    payload->shrink_to_fit();
    out.skipped_frames += inflated.skipped_frames;
    if (inflated.total_limit_reached)
      out.partition_errors.push_back(
          fmt::format("{}: inflated size passes the file limit; later frames left out", stream));
    scan_partition_payload(*scan, inflated.payload, inflated.spans);
  }
  out.model = std::move(*scan).finish();
  return out;
}

}  // namespace quelmar
