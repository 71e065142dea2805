#include "quelmar/grep_mesh/partition_feed.hpp"

#include <algorithm>
#include <utility>

#include <fmt/format.h>

#include "quelmar/base/check.hpp"
#include "quelmar/container/compression.hpp"
#include "quelmar/partitions/frame_inflate.hpp"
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

// Frames are inflated this many at a time, on the pool; the records they
// complete are handed on before the next group is inflated.
constexpr std::size_t kInflateGroup = 8;

// One pass over a stored partition: the frames of one kind inflated run by
// run (consecutive frames of that kind, never joined across one that does
// not inflate; plain frames one by one). A run is held only in part: after
// each group of frames the records it completes go to their pass and their
// bytes are dropped, and the bytes of a record still open are kept for the
// next group, so that at most a group and one record are inflated at a time
// and the passes see exactly the records of the whole run.
class StreamedPass {
 public:
  StreamedPass(GeometryScan& scan, std::span<const std::uint8_t> stored,
               const PartitionIndex& index, std::uint64_t& inflated_total,
               std::uint64_t total_limit, StreamedFeed& out)
      : scan_(scan),
        stored_(stored),
        index_(index),
        inflated_total_(inflated_total),
        total_limit_(total_limit),
        out_(out),
        width_(element_id_width(scan.classes())) {}

  void run(std::uint32_t kind) {
    const auto& frames = index_.frames;
    std::size_t i = 0;
    while (i < frames.size() && !out_.total_limit_reached) {
      if (frames[i].frame_kind != kind) {
        ++i;
        continue;
      }
      std::size_t end = i + 1;
      if (kind != kPlainFrameKind)
        while (end < frames.size() && frames[end].frame_kind == kind) ++end;
      inflate_and_feed(kind, i, end);
      i = end;
    }
  }

 private:
  void inflate_and_feed(std::uint32_t kind, std::size_t first, std::size_t end) {
    run_bytes_.clear();
    for (std::size_t group = first; group < end; group += kInflateGroup) {
      const std::size_t count = std::min(kInflateGroup, end - group);
      jobs_.clear();
      for (std::size_t k = 0; k < count; ++k) {
        const PartitionFrame& frame = index_.frames[group + k];
        const std::uint64_t available =
            frame.member_offset <= stored_.size() ? stored_.size() - frame.member_offset : 0;
        jobs_.push_back(
            {stored_.subspan(std::min<std::uint64_t>(frame.member_offset, stored_.size()),
                             std::min<std::uint64_t>(frame.stored_len, available)),
             frame.member_offset, frame.records_len, frame.frame_kind});
      }
      outputs_.resize(std::max(outputs_.size(), count));
      OrderedFrameInflater inflater(jobs_, frame_output_bound_bytes, outputs_);
      for (std::size_t k = 0; k < count; ++k) {
        auto bytes = inflater.take(k);
        if (!bytes) {
          // The records before the hole end here; the next run starts after it.
          ++out_.skipped_frames;
          finish_run(kind);
          continue;
        }
        if (bytes->size() > total_limit_ - inflated_total_) {
          out_.total_limit_reached = true;
          finish_run(kind);
          return;
        }
        inflated_total_ += bytes->size();
        run_bytes_.insert(run_bytes_.end(), bytes->begin(), bytes->end());
      }
      if (kind != kPlainFrameKind) feed_completed(kind);
    }
    finish_run(kind);
  }

  void feed(std::uint32_t kind, std::span<const RecordSpan> records) {
    if (kind == kGraphicsFrameKind) {
      graphics_record_pass(scan_, run_bytes_, records, run_seen_);
    } else if (kind == kElementFrameKind) {
      extract_model_geometry(scan_, run_bytes_, records);
    } else {
      plain_record_pass(scan_, run_bytes_, records);
    }
  }

  // The records the bytes so far complete go to their pass, and their bytes
  // are dropped. Until a run has shown a record in the file's own id width
  // its bytes are all kept: a run in which that width finds nothing is
  // scanned whole in the other width.
  void feed_completed(std::uint32_t kind) {
    std::uint64_t resume = 0;
    const auto records = scan_tagged_records_growing(run_bytes_, width_, resume);
    if (records.empty() && !width_confirmed_) return;
    width_confirmed_ = true;
    feed(kind, records);
    run_bytes_.erase(run_bytes_.begin(), run_bytes_.begin() + static_cast<std::ptrdiff_t>(resume));
  }

  void finish_run(std::uint32_t kind) {
    if (!run_bytes_.empty()) {
      const bool plain = kind == kPlainFrameKind;
      const auto records = width_confirmed_ ? scan_tagged_records(run_bytes_, width_)
                                            : records_of(run_bytes_, width_, plain);
      feed(kind, records);
    }
    run_bytes_.clear();
    run_seen_.clear();
    width_confirmed_ = false;
  }

  GeometryScan& scan_;
  std::span<const std::uint8_t> stored_;
  const PartitionIndex& index_;
  std::uint64_t& inflated_total_;
  std::uint64_t total_limit_;
  StreamedFeed& out_;
  unsigned width_;
  std::vector<FrameJob> jobs_;
  std::vector<std::vector<std::uint8_t>> outputs_;
  // The bytes of the run not yet handed on, from a record boundary.
  std::vector<std::uint8_t> run_bytes_;
  // Graphics records already taken in this run.
  std::unordered_set<std::int64_t> run_seen_;
  bool width_confirmed_ = false;
};

}  // namespace

StreamedFeed feed_stored_partition(GeometryScan& scan, std::span<const std::uint8_t> stored,
                                   std::uint64_t total_limit) {
  StreamedFeed out;
  const PartitionIndex index = partition_frames_of(stored);
  std::uint64_t inflated_total = 0;
  StreamedPass pass(scan, stored, index, inflated_total, total_limit, out);
  for (const std::uint32_t kind : {kGraphicsFrameKind, kElementFrameKind, kPlainFrameKind})
    pass.run(kind);
  return out;
}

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

std::optional<FamilyDocument> family_document_of(const RvtFile& file) {
  if (!is_family_document(file)) return std::nullopt;
  FamilyDocument document;
  if (auto listed = element_id_set(file)) document.listed = std::move(*listed);
  return document;
}

RvtResult<FileGeometry> extract_file_geometry(const RvtFile& file) {
  auto table = quelmar::class_table(file);
  if (!table) return fail(std::move(table.error()));
  FileGeometry out;
  auto scan = GeometryScan::create(*table);
  if (!scan) return out;
  out.has_graphics_classes = true;
  scan->family_document = family_document_of(file);
  for (const std::string& stream : partition_stream_names(file)) {
    ++out.partitions;
    auto payload = file.read_stream_payload(stream, file.limits().max_buffer_bytes);
    if (!payload) {
      out.partition_errors.push_back(fmt::format("{}: {}", stream, payload.error().display()));
      continue;
    }
    const StreamedFeed fed = feed_stored_partition(*scan, *payload, file.limits().max_buffer_bytes);
    out.skipped_frames += fed.skipped_frames;
    if (fed.total_limit_reached)
      out.partition_errors.push_back(
          fmt::format("{}: inflated size passes the file limit; later frames left out", stream));
  }
  out.model = std::move(*scan).finish();
  return out;
}

}  // namespace quelmar
