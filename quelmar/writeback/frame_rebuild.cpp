#include "quelmar/writeback/frame_rebuild.hpp"

#include <algorithm>
#include <limits>

#include "quelmar/base/check.hpp"
#include "quelmar/base/endian.hpp"
#include "quelmar/container/crc32.hpp"
#include "quelmar/container/raw_deflate.hpp"
#include "quelmar/partitions/frame_inflate.hpp"
#include "quelmar/partitions/frame_layout.hpp"

namespace quelmar {
namespace {

constexpr std::size_t kGzipHeaderBytes = 10;
constexpr std::size_t kGzipTrailerBytes = 8;
// zlib's level for bytes added after a stored frame's data: a record or
// two, which its fastest level compresses nearly as well as the default
// one in a third of the time.
constexpr int kAppendedDeflateLevel = 1;

RvtError read_back_error() {
  return RvtError::verification_failed("rebuilt frame does not read back");
}

// The reader's own view of the frame: indexed alone inside a scratch stream
// (an empty stream header before it, the 8 tail bytes after it), it must be
// one frame with our header words and (when checked here) inflate to
// exactly `inflated`.
RvtResult<void> read_back(std::span<const std::uint8_t> frame_bytes, const PartitionFrame& stored,
                          std::uint32_t stored_len, std::uint32_t records_len,
                          std::span<const std::uint8_t> inflated, FrameInflateCheck inflate_check) {
  std::vector<std::uint8_t> scratch(kPartitionHeaderBytes + frame_bytes.size() + kFrameTailBytes,
                                    0);
  std::copy(frame_bytes.begin(), frame_bytes.end(), scratch.begin() + kPartitionHeaderBytes);
  const PartitionIndex index = partition_frames_of(scratch);
  if (index.frames.size() != 1) return fail(read_back_error());
  const PartitionFrame& got = index.frames.front();
  if (got.header_offset != kPartitionHeaderBytes || got.stored_len != stored_len ||
      got.records_len != records_len || got.frame_kind != stored.frame_kind ||
      got.frame_extra != stored.frame_extra) {
    return fail(read_back_error());
  }
  if (inflate_check == FrameInflateCheck::ByCaller) return {};
  const auto back = try_inflate_partition_frame(scratch, got);
  if (!back || !std::equal(back->begin(), back->end(), inflated.begin(), inflated.end()))
    return fail(read_back_error());
  return {};
}

}  // namespace

RvtResult<std::vector<std::uint8_t>> rebuild_partition_frame(std::span<const std::uint8_t> payload,
                                                             const PartitionFrame& frame,
                                                             std::span<const std::uint8_t> inflated,
                                                             std::uint32_t records_len, int level,
                                                             FrameInflateCheck inflate_check,
                                                             std::size_t kept_inflated) {
  QUELMAR_CHECK(frame.member_offset == frame.header_offset + kFrameHeaderBytes &&
                    frame.member_offset <= payload.size() &&
                    payload.size() - frame.member_offset >= kGzipHeaderBytes,
                "the frame to rebuild lies within its payload");
  const auto gzip_header = payload.subspan(frame.member_offset, kGzipHeaderBytes);
  if (gzip_header[0] != 0x1f || gzip_header[1] != 0x8b || gzip_header[2] != 0x08)
    return fail(RvtError::verification_failed("rebuilt frame does not read back"));
  // A flagged header would hold optional fields we would have to carry over
  // and re-check; Revit never writes one.
  if (gzip_header[3] != 0) return fail(RvtError::malformed("frame gzip header with flags"));
  // ISIZE is 32 bits; a frame is far smaller than this in any real file.
  if (inflated.size() > std::numeric_limits<std::uint32_t>::max() / 2)
    return fail(RvtError::verification_failed("rebuilt frame does not read back"));

  const bool has_trailer =
      frame.stored_len <= payload.size() - frame.member_offset &&
      frame_member_len(payload, frame) + kFrameTrailerBytes == frame.stored_len;

  const auto frame_around =
      [&](std::span<const std::uint8_t> deflated) -> RvtResult<std::vector<std::uint8_t>> {
    const std::uint64_t stored_len64 = kGzipHeaderBytes + deflated.size() + kGzipTrailerBytes +
                                       (has_trailer ? kFrameTrailerBytes : 0);
    if (stored_len64 > std::numeric_limits<std::uint32_t>::max())
      return fail(RvtError::verification_failed("rebuilt frame does not read back"));
    const auto stored_len = static_cast<std::uint32_t>(stored_len64);
    std::vector<std::uint8_t> out(kFrameHeaderBytes + stored_len);
    std::uint8_t* p = out.data();
    store_u32le(p, stored_len);
    store_u32le(p + 4, records_len);
    store_u32le(p + 8, frame.frame_kind);
    store_u32le(p + 12, frame.frame_extra);
    p += kFrameHeaderBytes;
    std::copy(gzip_header.begin(), gzip_header.end(), p);
    p += kGzipHeaderBytes;
    std::copy(deflated.begin(), deflated.end(), p);
    p += deflated.size();
    store_u32le(p, crc32(inflated));
    store_u32le(p + 4, static_cast<std::uint32_t>(inflated.size()));
    p += kGzipTrailerBytes;
    if (has_trailer) {
      store_u16le(p, frame.tag_a);
      store_u32le(p + 2, stored_len);
      store_u16le(p + 6, frame.tag_b);
    }
    return out;
  };

  // New bytes that only add to the stored ones keep the stored deflate data
  // and get the added bytes as blocks after it, where the stored data closes
  // as zlib's partial flush closes it (every frame of the real files does): a
  // record added at the end of a frame costs its own bytes, not the frame's.
  // The closing is recognised by its bits alone; the frame is proven by the
  // same inflation as any rebuilt one (a frame checked here that does not
  // give back its bytes is deflated whole instead, one left to the caller
  // is refused by the caller's read-back, which then fails the write).
  if (kept_inflated != 0 && kept_inflated < inflated.size()) {
    const std::uint64_t member_len = frame_member_len(payload, frame);
    if (member_len >= kGzipHeaderBytes + kGzipTrailerBytes &&
        member_len <= payload.size() - frame.member_offset) {
      const auto stored_data = payload.subspan(frame.member_offset + kGzipHeaderBytes,
                                               member_len - kGzipHeaderBytes - kGzipTrailerBytes);
      if (const auto data_end = raw_deflate_data_end_bit(stored_data)) {
        auto appended = raw_deflate_appended(
            stored_data, *data_end, inflated.subspan(kept_inflated), kAppendedDeflateLevel);
        if (!appended) return fail(appended.error());
        auto out = frame_around(*appended);
        if (!out) return fail(out.error());
        const auto stored_len = static_cast<std::uint32_t>(out->size() - kFrameHeaderBytes);
        if (read_back(*out, frame, stored_len, records_len, inflated, inflate_check)) return out;
      }
    }
  }

  auto deflated = raw_deflate(inflated, level);
  if (!deflated) return fail(deflated.error());
  auto out = frame_around(*deflated);
  if (!out) return fail(out.error());
  const auto stored_len = static_cast<std::uint32_t>(out->size() - kFrameHeaderBytes);
  if (auto r = read_back(*out, frame, stored_len, records_len, inflated, inflate_check); !r)
    return fail(r.error());
  return out;
}

}  // namespace quelmar
