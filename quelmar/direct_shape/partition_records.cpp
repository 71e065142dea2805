/*
 * Turns partition streams into element records handed one at a time to a callback. Each stream
 * whose name passes the filters is read and inflated whole, its frames are grouped into runs of
 * one kind, and each run is scanned as a single piece of bytes. The callback gets views into
 * buffers that live only while their stream is being processed, so a caller that needs a body
 * later must copy it.
 */
#include "quelmar/direct_shape/partition_records.hpp"

#include <algorithm>

#include "quelmar/container/reader.hpp"
#include "quelmar/partitions/frame_layout.hpp"

namespace quelmar {

std::vector<std::pair<std::uint64_t, std::uint64_t>> frame_ranges_of_kind(
    std::span<const FrameSpan> frames, std::uint32_t kind) {
  std::vector<std::pair<std::uint64_t, std::uint64_t>> out;
  bool previous_was_kind = false;
  for (const FrameSpan& f : frames) {
    if (f.frame_kind != kind) {
      // A frame of another kind closes the run, so the next frame of this kind opens a new range.
      previous_was_kind = false;
      continue;
    }
    // Frames at offset 0 (length 100) and 100 (length 50) become one range, 0 to 150. With
    // `after_gap` set on the second they stay two, since a record must not be joined across lost
    // bytes.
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
    // "Partitions/" is 11 characters long, so a name needs at least one more to count.
    if (!name.starts_with("Partitions/") || name.size() < 12) continue;
    if (!only.empty() && std::find(only.begin(), only.end(), name) == only.end()) continue;
    auto payload = file.read_payload(name);
    if (!payload) return fail(payload.error());
    const InflatedPartition inflated =
        inflate_partition(*payload, file.limits().max_inflated_bytes);
    const std::span<const std::uint8_t> bytes = inflated.payload;
    for (const std::uint32_t kind : kinds) {
      for (const auto& [start, end] : frame_ranges_of_kind(inflated.spans, kind)) {
        const auto run = bytes.subspan(start, end - start);
        const auto records = kind == kPlainFrameKind ? scan_plain_records(run, id_width)
                                                     : scan_tagged_records(run, id_width);
        for (const RecordSpan& r : records) {
          const PartitionRecord record{name, kind, r.id,
                                       run.subspan(r.offset, r.clamped_end(run.size()) - r.offset)};
          // A stop asked for by the visitor ends all streams at once and counts as success, not as
          // an error.
          if (!visit(record)) return {};
        }
      }
    }
  }
  return {};
}

}  // namespace quelmar
