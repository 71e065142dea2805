#include "quelmar/writeback/frame_split.hpp"

#include <algorithm>

namespace quelmar {

std::vector<std::uint64_t> frame_piece_ends(std::span<const RecordSpan> records,
                                            std::span<const std::uint8_t> joined,
                                            std::uint64_t start, std::uint64_t end,
                                            unsigned id_width, bool plain) {
  const std::uint64_t header = record_header_bytes(id_width, plain);
  const std::uint64_t end_bytes = end_record_bytes(id_width, plain);
  std::uint64_t counted_end = end;
  if (end == joined.size() && end >= start + end_bytes &&
      is_end_record(joined, end - end_bytes, id_width, plain))
    counted_end = end - end_bytes;
  if (counted_end - start <= kMaxFrameRecordBytes) return {end};

  // The headers of the records that start inside the frame, past its start.
  std::vector<std::uint64_t> cuts;
  auto it = std::partition_point(records.begin(), records.end(),
                                 [&](const RecordSpan& r) { return r.offset - header <= start; });
  for (; it != records.end() && it->offset - header < end; ++it)
    cuts.push_back(it->offset - header);

  std::vector<std::uint64_t> out;
  std::uint64_t piece = start;
  std::size_t next = 0;
  while (counted_end - piece > kMaxFrameRecordBytes && next < cuts.size()) {
    // The furthest cut the limit allows, else the nearest one: a piece holds
    // at least one record however long.
    std::size_t take = next;
    while (take + 1 < cuts.size() && cuts[take + 1] - piece <= kMaxFrameRecordBytes) ++take;
    out.push_back(cuts[take]);
    piece = cuts[take];
    next = take + 1;
  }
  out.push_back(end);
  return out;
}

}  // namespace quelmar
