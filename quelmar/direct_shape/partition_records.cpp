#include "quelmar/direct_shape/partition_records.hpp"

#include <algorithm>

#include "quelmar/container/reader.hpp"
#include "quelmar/partitions/frame_inflate.hpp"
#include "quelmar/partitions/frame_layout.hpp"
#include "quelmar/partitions/partition_index.hpp"

namespace quelmar {
namespace {

// A frame's header and stored data, as the stream holds them.
std::span<const std::uint8_t> stored_frame(std::span<const std::uint8_t> payload,
                                           const PartitionFrame& frame) {
  return payload.subspan(frame.header_offset,
                         frame.member_offset - frame.header_offset + frame.stored_len);
}

// Visits the records of one joined run; false when `visit` asked to stop.
bool visit_run(std::span<const std::uint8_t> run, std::string_view stream, std::uint32_t kind,
               unsigned id_width, const std::function<bool(const PartitionRecord&)>& visit) {
  const auto records = kind == kPlainFrameKind ? scan_plain_records(run, id_width)
                                               : scan_tagged_records(run, id_width);
  for (const RecordSpan& r : records) {
    const PartitionRecord record{stream, kind, r.id,
                                 run.subspan(r.offset, r.clamped_end(run.size()) - r.offset)};
    if (!visit(record)) return false;
  }
  return true;
}

}  // namespace

std::vector<std::pair<std::uint64_t, std::uint64_t>> frame_ranges_of_kind(
    std::span<const FrameSpan> frames, std::uint32_t kind) {
  std::vector<std::pair<std::uint64_t, std::uint64_t>> out;
  bool previous_was_kind = false;
  for (const FrameSpan& f : frames) {
    if (f.frame_kind != kind) {
      previous_was_kind = false;
      continue;
    }
    if (previous_was_kind && !f.after_gap && !out.empty() && out.back().second == f.offset)
      out.back().second = f.offset + f.length;
    else
      out.emplace_back(f.offset, f.offset + f.length);
    previous_was_kind = true;
  }
  return out;
}

RvtResult<void> for_each_partition_record(const RvtFile& file, unsigned id_width,
                                          std::span<const std::uint32_t> kinds,
                                          const std::function<bool(const PartitionRecord&)>& visit,
                                          std::span<const std::string> only) {
  for (const std::string& name : file.list_streams()) {
    if (!name.starts_with("Partitions/") || name.size() < 12) continue;
    if (!only.empty() && std::find(only.begin(), only.end(), name) == only.end()) continue;
    auto payload = file.read_payload(name);
    if (!payload) return fail(payload.error());
    const InflatedPartition inflated =
        inflate_partition(*payload, file.limits().max_inflated_bytes);
    const std::span<const std::uint8_t> bytes = inflated.payload;
    for (const std::uint32_t kind : kinds) {
      for (const auto& [start, end] : frame_ranges_of_kind(inflated.spans, kind)) {
        if (!visit_run(bytes.subspan(start, end - start), name, kind, id_width, visit)) return {};
      }
    }
  }
  return {};
}

bool for_each_changed_run_record(std::span<const std::uint8_t> before,
                                 std::span<const std::uint8_t> after, std::string_view stream,
                                 unsigned id_width, std::span<const std::uint32_t> kinds,
                                 std::uint64_t frame_limit,
                                 const std::function<bool(const PartitionRecord&)>& visit) {
  const PartitionIndex old_frames = partition_frames_of(before);
  const PartitionIndex new_frames = partition_frames_of(after);
  const std::size_t n = new_frames.frames.size();
  if (n == 0 || old_frames.frames.size() != n || old_frames.frame_limit_reached ||
      new_frames.frame_limit_reached)
    return false;
  std::vector<bool> changed(n);
  for (std::size_t i = 0; i < n; ++i) {
    const PartitionFrame& was = old_frames.frames[i];
    const PartitionFrame& is = new_frames.frames[i];
    if (was.frame_kind != is.frame_kind) return false;
    changed[i] = !std::ranges::equal(stored_frame(before, was), stored_frame(after, is));
  }
  std::vector<std::uint8_t> run, frame;
  for (const std::uint32_t kind : kinds) {
    // Consecutive frames of one kind join into one run, as a whole
    // partition inflated at once lays them out.
    for (std::size_t first = 0; first < n;) {
      if (new_frames.frames[first].frame_kind != kind) {
        ++first;
        continue;
      }
      std::size_t end = first;
      bool touched = false;
      for (; end < n && new_frames.frames[end].frame_kind == kind; ++end)
        if (changed[end]) touched = true;
      if (touched) {
        run.clear();
        for (std::size_t i = first; i < end; ++i) {
          const PartitionFrame& f = new_frames.frames[i];
          // Inflated as the whole-partition reading inflates each frame.
          const FrameJob job{after.subspan(f.member_offset, f.stored_len), f.member_offset,
                             f.records_len, f.frame_kind};
          if (!inflate_streamed_frame_into(job, frame_limit, frame)) return false;
          run.insert(run.end(), frame.begin(), frame.end());
        }
        if (!visit_run(run, stream, kind, id_width, visit)) return true;
      }
      first = end;
    }
  }
  return true;
}

}  // namespace quelmar
