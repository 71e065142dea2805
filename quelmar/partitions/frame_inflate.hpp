#pragma once

// Inflating partition frames. A frame's member is decoded with its trailer
// checked (CRC-32 and length): every member of every real partition checks,
// so a member that does not (a flipped or zeroed byte, a member cut short)
// is damage and fails, and its frame is left out by the readers, which
// count it. Output is always bounded by the caller's limit, because every
// size in a frame comes from the file.

#include <cstdint>
#include <optional>
#include <span>
#include <vector>

#include "quelmar/base/error.hpp"
#include "quelmar/base/uninit_bytes.hpp"
#include "quelmar/partitions/partition_index.hpp"

namespace quelmar {

// Most reserved up front for one member on the strength of its size hint.
inline constexpr std::uint64_t kMemberReserveBytes = std::uint64_t{16} << 20;

// Appends the inflated member to `out`. On failure `out` is back at its
// length before the call. More than `limit` bytes fail with
// DecompressionLimit "partition frame output exceeds {limit} bytes"; a member
// that does not decode whole with a matching trailer fails with
// DecompressionFailed "gzip member: {why}" (zlib's "incorrect data check"
// for a CRC-32 that does not match, "incorrect length check" for a length,
// "N bytes follow the member inside its frame" for a member that ends before
// the bytes it was given do). Into `UninitBytes` the room is not zeroed
// before the inflater writes it.
RvtResult<void> inflate_member_into(std::span<const std::uint8_t> member, std::uint64_t size_hint,
                                    std::uint64_t limit, std::vector<std::uint8_t>& out);
RvtResult<void> inflate_member_into(std::span<const std::uint8_t> member, std::uint64_t size_hint,
                                    std::uint64_t limit, UninitBytes& out);

RvtResult<std::vector<std::uint8_t>> inflate_partition_frame(std::span<const std::uint8_t> payload,
                                                             const PartitionFrame& frame,
                                                             std::uint64_t limit);

// Nothing when the member runs past the payload or does not inflate.
std::optional<std::vector<std::uint8_t>> try_inflate_partition_frame(
    std::span<const std::uint8_t> payload, const PartitionFrame& frame);

// The frame's whole stored data as the scans hold it, with what they report.
struct FrameJob {
  std::span<const std::uint8_t> stored;
  std::uint64_t member_offset = 0;
  std::uint32_t records_len = 0;
  std::uint32_t frame_kind = 0;
};

// The trailer rule, then `inflate_member_into` with `limit`; a failure is
// DecompressionFailed "partition frame tag {kind:#x} at {member_offset}: {why}".
RvtResult<std::vector<std::uint8_t>> inflate_streamed_frame(const FrameJob& job,
                                                            std::uint64_t limit);
// The same into `out` (cleared first), so that callers can reuse buffers.
RvtResult<void> inflate_streamed_frame_into(const FrameJob& job, std::uint64_t limit,
                                            std::vector<std::uint8_t>& out);
RvtResult<void> inflate_streamed_frame_into(const FrameJob& job, std::uint64_t limit,
                                            UninitBytes& out);
// The same appended to the bytes `out` holds (on failure back at its
// length), so that a frame inflates straight into a buffer it joins.
RvtResult<void> append_streamed_frame(const FrameJob& job, std::uint64_t limit, UninitBytes& out);

}  // namespace quelmar
