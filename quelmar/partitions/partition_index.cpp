/*
 * Walks a payload from header to header, taking a frame where its length fits and a gzip signature
 * follows the header, then stepping over the stored bytes and the tail. Where a header is refused,
 * the walk looks for the next signature and resumes at the header position it implies. The offset
 * grows on each pass, so the walk ends on damaged input too.
 */
#include "quelmar/partitions/partition_index.hpp"

#include <algorithm>

#include "quelmar/base/endian.hpp"

namespace quelmar {
namespace {

bool whole_payload_header_ok(const FrameHeader& header, std::uint64_t h,
                             std::span<const std::uint8_t> payload) {
  const std::uint64_t n = payload.size();
  // records_len 0 is a real frame (it holds only the end record).
  if (header.stored_len == 0) return false;
  // Measured against the bytes left from h; the loop calls this only with h <= n, so n - h cannot
  // wrap.
  if (header.stored_len + kFrameHeaderBytes + kFrameTailBytes > n - h) return false;
  return has_gzip_signature(payload, h + kFrameHeaderBytes);
}

}  // namespace

PartitionIndex partition_frames_of(std::span<const std::uint8_t> payload) {
  PartitionIndex index;
  const std::uint64_t n = payload.size();
  index.payload_len = n;
  std::uint64_t h = kPartitionHeaderBytes;
  while (h <= n && n - h >= kFrameHeaderBytes) {
    const FrameHeader header = parse_frame_header(payload.data() + h);
    if (whole_payload_header_ok(header, h, payload)) {
      // Tested only once a further frame has been accepted, so a stream of exactly the maximum is
      // not flagged as cut short.
      if (index.frames.size() == kMaxPartitionFrames) {
        index.frame_limit_reached = true;
        break;
      }
      PartitionFrame frame{.header_offset = h,
                           .member_offset = h + kFrameHeaderBytes,
                           .stored_len = header.stored_len,
                           .records_len = header.records_len,
                           .frame_kind = header.frame_kind,
                           .frame_extra = header.frame_extra};
      if (header.stored_len >= kFrameTrailerBytes) {
        const std::uint64_t end = frame.member_offset + header.stored_len;
        frame.tag_a = load_u16le(payload.data() + end - 8);
        frame.tag_b = load_u16le(payload.data() + end - 2);
      }
      index.stored_total += header.stored_len;
      index.records_total += header.records_len;
      index.frames.push_back(frame);
      h += header.stored_len + kFrameHeaderBytes + kFrameTailBytes;
      continue;
    }
    // A member where the header's own would begin: its frame is there,
    // its header damaged (a frame without one never starts so).
    if (has_gzip_signature(payload, h + kFrameHeaderBytes)) ++index.unreadable_headers;
    // With h at 100 and a signature at 150, the walk resumes at 150 - 16 = 134. A signature at 110
    // would point back to 94, so it resumes at 101 instead.
    const auto next = find_gzip_signature(payload, h + 1);
    if (!next) break;
    // The header such a member would have; never behind the header just refused.
    h = std::max(h + 1, *next >= kFrameHeaderBytes ? *next - kFrameHeaderBytes : 0);
  }
  return index;
}

std::uint64_t frame_member_len(std::span<const std::uint8_t> payload, const PartitionFrame& frame) {
  const std::uint64_t len = frame.stored_len;
  // The offset is compared first so that the subtraction after it cannot wrap; a frame that does
  // not lie within this payload keeps its stored length.
  if (len < kFrameTrailerBytes || frame.member_offset > payload.size() ||
      len > payload.size() - frame.member_offset) {
    return len;
  }
  return stored_member_len(payload.subspan(frame.member_offset, len));
}

}  // namespace quelmar
