#include "quelmar/partitions/frame_inflate.hpp"

#include <algorithm>
#include <array>
#include <memory>
#include <string>

#include <fmt/format.h>
#include <zlib.h>

#include "quelmar/base/check.hpp"
#include "quelmar/base/endian.hpp"
#include "quelmar/container/compression.hpp"
#include "quelmar/container/whole_inflate.hpp"

namespace quelmar {
namespace {

constexpr int gzip_window_bits = 15 + 16;
constexpr std::size_t strict_output_step = 65536;

enum class StrictResult { Done, OverLimit, Failed };

// One gzip member with its trailer checked, appended to `out`, at most
// limit + 1 bytes produced. `why` says what a failed member lacks.
template <class Bytes>
StrictResult inflate_strict(std::span<const std::uint8_t> member, std::uint64_t limit, Bytes& out,
                            std::string& why) {
  z_stream strm{};
  if (inflateInit2(&strm, gzip_window_bits) != Z_OK) {
    QUELMAR_CHECK(false, "zlib inflater could not be set up");
  }
  const std::size_t start = out.size();
  std::size_t fed = 0;
  std::uint64_t produced = 0;
  StrictResult result = StrictResult::Failed;
  for (;;) {
    if (strm.avail_in == 0 && fed < member.size()) {
      const std::size_t piece = std::min(gzip_input_buffer_bytes, member.size() - fed);
      // zlib's interface is not const-correct; it never writes the input.
      strm.next_in = const_cast<Bytef*>(member.data() + fed);
      strm.avail_in = static_cast<uInt>(piece);
      fed += piece;
    }
    const std::uint64_t room = limit + 1 - produced;
    const std::size_t step =
        static_cast<std::size_t>(std::min<std::uint64_t>(strict_output_step, room));
    out.resize(start + produced + step);
    strm.next_out = out.data() + start + produced;
    strm.avail_out = static_cast<uInt>(step);
    const int ret = inflate(&strm, Z_NO_FLUSH);
    produced += step - strm.avail_out;
    // More than the limit is the limit's refusal, whatever the trailer says.
    if (produced > limit) {
      result = StrictResult::OverLimit;
      break;
    }
    if (ret == Z_STREAM_END) {
      // A member fills its frame's stored data (up to the trailer), as in
      // every real partition: bytes after it mean a stored length that
      // reaches into the next frame, whose records would go unread.
      const std::size_t left = strm.avail_in + (member.size() - fed);
      if (left != 0) {
        why = fmt::format("{} bytes follow the member inside its frame", left);
        break;
      }
      result = StrictResult::Done;
      break;
    }
    if (ret != Z_OK) {
      // zlib names a failed CRC-32 ("incorrect data check") or length
      // ("incorrect length check") of the trailer, and bad deflate data; a
      // member cut short just runs out of input.
      why = ret == Z_BUF_ERROR || strm.msg == nullptr ? "the member ends before its data does"
                                                      : strm.msg;
      break;
    }
  }
  inflateEnd(&strm);
  out.resize(start + produced);
  return result;
}

// A member's trailer states its inflated size: inflating the whole member
// into exactly that much room in one call is about twice as fast as
// streaming it through zlib. Only a member whose stated size is believable
// is tried (within the limit, within what deflate can expand its bytes to,
// and small enough to allocate on its word); the decoder checks the CRC-32
// and the size, and anything it does not accept is left to the strict
// pass, whose answer it would not change.
template <class Bytes>
bool inflate_whole_member(std::span<const std::uint8_t> member, std::uint64_t limit, Bytes& out) {
  const auto stated = believable_stated_size(member, std::min(limit, kMemberReserveBytes));
  if (!stated) return false;
  const std::size_t start = out.size();
  std::size_t consumed = 0;
  if (!inflate_gzip_whole(member, *stated, out, consumed)) return false;
  // Bytes after the member are left to the strict pass, which refuses them.
  if (consumed != member.size()) {
    out.resize(start);
    return false;
  }
  return true;
}

template <class Bytes>
RvtResult<void> inflate_member_into_bytes(std::span<const std::uint8_t> member,
                                          std::uint64_t size_hint, std::uint64_t limit,
                                          Bytes& out) {
  // Keeps limit + 1 from overflowing in the strict pass.
  limit = std::min<std::uint64_t>(limit, std::uint64_t{1} << 62);
  if (inflate_whole_member(member, limit, out)) return {};
  const std::size_t start = out.size();
  const std::uint64_t possible = member.size() * kDeflateMaxRatio + strict_output_step;
  out.reserve(start + static_cast<std::size_t>(
                          std::min({limit, size_hint, kMemberReserveBytes, possible})));
  std::string why;
  const StrictResult strict = inflate_strict(member, limit, out, why);
  if (strict == StrictResult::OverLimit) {
    out.resize(start);
    return fail(RvtError::decompression_limit(
        fmt::format("partition frame output exceeds {} bytes", limit)));
  }
  // A whole member, an empty one too (its trailer checked all the same).
  if (strict == StrictResult::Done) return {};
  out.resize(start);
  // Every member of every real partition checks its CRC-32 and length, so a
  // member that does not is damage: what a lenient read would make of its
  // deflate data is not what was written, and no reader may take it for
  // the frame's records.
  return fail(RvtError::decompression_failed(fmt::format("gzip member: {}", why)));
}

template <class Bytes>
RvtResult<void> append_streamed_frame_bytes(const FrameJob& job, std::uint64_t limit, Bytes& out) {
  const auto member = job.stored.first(stored_member_len(job.stored));
  auto done = inflate_member_into_bytes(member, job.records_len, limit, out);
  if (!done) {
    return fail(RvtError::decompression_failed(fmt::format("partition frame tag {:#x} at {}: {}",
                                                           job.frame_kind, job.member_offset,
                                                           done.error().text())));
  }
  return {};
}

template <class Bytes>
RvtResult<void> inflate_streamed_frame_into_bytes(const FrameJob& job, std::uint64_t limit,
                                                  Bytes& out) {
  out.clear();
  return append_streamed_frame_bytes(job, limit, out);
}

}  // namespace

RvtResult<void> inflate_member_into(std::span<const std::uint8_t> member, std::uint64_t size_hint,
                                    std::uint64_t limit, std::vector<std::uint8_t>& out) {
  return inflate_member_into_bytes(member, size_hint, limit, out);
}

RvtResult<void> inflate_member_into(std::span<const std::uint8_t> member, std::uint64_t size_hint,
                                    std::uint64_t limit, UninitBytes& out) {
  return inflate_member_into_bytes(member, size_hint, limit, out);
}

RvtResult<std::vector<std::uint8_t>> inflate_partition_frame(std::span<const std::uint8_t> payload,
                                                             const PartitionFrame& frame,
                                                             std::uint64_t limit) {
  const std::uint64_t len = frame_member_len(payload, frame);
  if (frame.member_offset > UINT64_MAX - len) {
    return fail(RvtError::malformed("partition frame offset overflow"));
  }
  if (frame.member_offset + len > payload.size()) {
    return fail(RvtError::malformed("truncated partition frame"));
  }
  std::vector<std::uint8_t> out;
  auto done =
      inflate_member_into(payload.subspan(frame.member_offset, len), frame.records_len, limit, out);
  if (!done) return fail(std::move(done.error()));
  return out;
}

std::optional<std::vector<std::uint8_t>> try_inflate_partition_frame(
    std::span<const std::uint8_t> payload, const PartitionFrame& frame) {
  const std::uint64_t len = frame_member_len(payload, frame);
  if (frame.member_offset > payload.size() || len > payload.size() - frame.member_offset) {
    return std::nullopt;
  }
  auto out = inflate_gzip_frame(payload.subspan(frame.member_offset, len), frame.records_len);
  if (!out) return std::nullopt;
  return std::move(*out);
}

RvtResult<void> inflate_streamed_frame_into(const FrameJob& job, std::uint64_t limit,
                                            std::vector<std::uint8_t>& out) {
  return inflate_streamed_frame_into_bytes(job, limit, out);
}

RvtResult<void> inflate_streamed_frame_into(const FrameJob& job, std::uint64_t limit,
                                            UninitBytes& out) {
  return inflate_streamed_frame_into_bytes(job, limit, out);
}

RvtResult<void> append_streamed_frame(const FrameJob& job, std::uint64_t limit, UninitBytes& out) {
  return append_streamed_frame_bytes(job, limit, out);
}

RvtResult<std::vector<std::uint8_t>> inflate_streamed_frame(const FrameJob& job,
                                                            std::uint64_t limit) {
  std::vector<std::uint8_t> out;
  auto done = inflate_streamed_frame_into(job, limit, out);
  if (!done) return fail(std::move(done.error()));
  return out;
}

}  // namespace quelmar
