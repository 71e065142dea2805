#include "quelmar/element_index/located_record.hpp"

#include <fmt/format.h>

#include "quelmar/container/reader.hpp"
#include "quelmar/partitions/frame_inflate.hpp"
#include "quelmar/partitions/frame_layout.hpp"
#include "quelmar/partitions/record_framing.hpp"

namespace quelmar {

RvtResult<std::vector<std::uint8_t>> located_record_body(const RvtFile& file,
                                                         std::span<const std::uint8_t> payload,
                                                         const RecordLocations& locations,
                                                         const RecordLocation& at) {
  const LocatedStream& stream = locations.streams[at.stream];
  std::vector<std::uint8_t> joined;
  for (std::uint32_t f = at.first_frame; f < at.first_frame + at.frames; ++f) {
    if (f >= stream.frames.size())
      return fail(RvtError::malformed(fmt::format("{}: frame {} is not indexed", stream.name, f)));
    auto inflated =
        inflate_partition_frame(payload, stream.frames[f], file.limits().max_inflated_bytes);
    if (!inflated) return fail(inflated.error());
    joined.insert(joined.end(), inflated->begin(), inflated->end());
  }
  const bool plain = at.frame_kind == kPlainFrameKind;
  const auto spans = plain ? scan_plain_records(joined, locations.id_width)
                           : scan_tagged_records(joined, locations.id_width);
  for (const RecordSpan& span : spans) {
    if (span.id != at.id) continue;
    if (!plain && !record_checksum_matches(joined, span)) continue;
    const auto end = span.clamped_end(joined.size());
    return std::vector<std::uint8_t>(joined.begin() + static_cast<std::ptrdiff_t>(span.offset),
                                     joined.begin() + static_cast<std::ptrdiff_t>(end));
  }
  return fail(RvtError::malformed(fmt::format("{}: record {} of kind {} is not where it was found",
                                              stream.name, at.id, at.frame_kind)));
}

}  // namespace quelmar
