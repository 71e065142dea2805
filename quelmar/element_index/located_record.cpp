#include "quelmar/element_index/located_record.hpp"

#include <algorithm>
#include <string>

#include <fmt/format.h>

#include "quelmar/container/bch.hpp"
#include "quelmar/container/reader.hpp"
#include "quelmar/partitions/frame_inflate.hpp"
#include "quelmar/partitions/frame_layout.hpp"
#include "quelmar/partitions/record_framing.hpp"

namespace quelmar {
namespace {

// The body of the record `at` names from `bytes`, the stream's payload from
// payload offset `base` on: its segment's frames inflated and joined (a
// record may cross frame boundaries), then scanned for it.
RvtResult<std::vector<std::uint8_t>> body_in(const RvtFile& file,
                                             std::span<const std::uint8_t> bytes,
                                             std::uint64_t base, const RecordLocations& locations,
                                             const RecordLocation& at) {
  const LocatedStream& stream = locations.streams[at.stream];
  std::vector<std::uint8_t> joined;
  for (std::uint32_t f = at.first_frame; f < at.first_frame + at.frames; ++f) {
    if (f >= stream.frames.size())
      return fail(RvtError::malformed(fmt::format("{}: frame {} is not indexed", stream.name, f)));
    PartitionFrame frame = stream.frames[f];
    if (frame.member_offset < base)
      return fail(RvtError::malformed(fmt::format("{}: frame {} is not indexed", stream.name, f)));
    frame.member_offset -= base;
    frame.header_offset = frame.header_offset < base ? 0 : frame.header_offset - base;
    auto inflated = inflate_partition_frame(bytes, frame, file.limits().max_inflated_bytes);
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

// Payload bytes [from, from + length) of a stream, laid out as
// `read_stream_payload` lays them out (every whole checksum block without
// its checksum words, the last part block as it is), read without the rest
// of the stream. None when the stream does not read so (a broken chain, a
// range past its end): the caller reads it whole and meets the fault there.
std::optional<std::vector<std::uint8_t>> payload_range(const RvtFile& file, const std::string& name,
                                                       std::uint64_t from, std::uint64_t length) {
  auto reader = file.compound().open_stream("/" + name);
  auto framed = file.checksum_blocks();
  if (!reader || !framed) return std::nullopt;
  const std::uint64_t stream_length = reader->length();
  const bool blocks = *framed && stream_length >= checksum_block_bytes;
  const std::uint64_t full = blocks ? stream_length / checksum_block_bytes : 0;
  const std::uint64_t full_payload = full * checksum_block_payload_bytes;
  if (length > file.bytes().size()) return std::nullopt;
  std::vector<std::uint8_t> out(static_cast<std::size_t>(length));
  for (std::uint64_t done = 0; done < length;) {
    const std::uint64_t p = from + done;
    std::uint64_t at = full * checksum_block_bytes + (p - full_payload);
    std::uint64_t run = length - done;
    if (p < full_payload) {
      at = p / checksum_block_payload_bytes * checksum_block_bytes +
           p % checksum_block_payload_bytes;
      run = std::min(run, checksum_block_payload_bytes - p % checksum_block_payload_bytes);
    }
    if (at > stream_length || run > stream_length - at || !reader->seek_to(at)) return std::nullopt;
    for (std::uint64_t filled = 0; filled < run;) {
      const auto got = reader->read(std::span(out).subspan(done + filled, run - filled));
      if (!got || *got == 0) return std::nullopt;
      filled += *got;
    }
    done += run;
  }
  return out;
}

}  // namespace

RvtResult<std::vector<std::uint8_t>> located_record_body(const RvtFile& file,
                                                         std::span<const std::uint8_t> payload,
                                                         const RecordLocations& locations,
                                                         const RecordLocation& at) {
  return body_in(file, payload, 0, locations, at);
}

RvtResult<std::vector<std::uint8_t>> located_record_body(const RvtFile& file,
                                                         const RecordLocations& locations,
                                                         const RecordLocation& at) {
  const LocatedStream& stream = locations.streams[at.stream];
  if (at.frames > 0 && at.first_frame < stream.frames.size() &&
      at.frames <= stream.frames.size() - at.first_frame) {
    const PartitionFrame& first = stream.frames[at.first_frame];
    const PartitionFrame& last = stream.frames[at.first_frame + at.frames - 1];
    const std::uint64_t end = last.member_offset + last.stored_len;
    if (end >= first.member_offset)
      if (auto bytes =
              payload_range(file, stream.name, first.member_offset, end - first.member_offset))
        return body_in(file, *bytes, first.member_offset, locations, at);
  }
  // Bounded as the scan that found the locations bounds it: a large
  // project's partition is longer than the readers' usual stream limit.
  auto payload = file.read_stream_payload(stream.name, file.bytes().size());
  if (!payload) return fail(payload.error());
  return body_in(file, *payload, 0, locations, at);
}

}  // namespace quelmar
