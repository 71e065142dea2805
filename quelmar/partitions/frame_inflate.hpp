#pragma once

// Inflating partition frames. A frame's member is decoded strictly first
// (trailer CRC-32 and size checked); Revit writes members whose trailers do
// not match, so a member that fails that is read again leniently. Output is
// always bounded by the caller's limit, because every size in a frame comes
// from the file.

#include <cstdint>
#include <optional>
#include <span>
#include <vector>

#include "quelmar/base/error.hpp"
#include "quelmar/partitions/partition_index.hpp"

namespace quelmar {

// Most reserved up front for one member on the strength of its size hint.
inline constexpr std::uint64_t kMemberReserveBytes = std::uint64_t{16} << 20;

// Appends the inflated member to `out`. On failure `out` is back at its
// length before the call. More than `limit` bytes from the strict pass fail
// with DecompressionLimit "partition frame output exceeds {limit} bytes".
RvtResult<void> inflate_member_into(std::span<const std::uint8_t> member, std::uint64_t size_hint,
                                    std::uint64_t limit, std::vector<std::uint8_t>& out);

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

// Inflates a group of frames on the work-stealing pool and hands the results
// out in frame order. So that a hostile group cannot make every job inflate
// to the full limit at once, a parallel job stops at `kParallelShareBytes`;
// the frame is then inflated again, on the calling thread, when its turn
// comes in `take`. The results are the same either way. Frame i inflates
// into outputs[i]; the caller keeps the buffers from group to group, so a
// scan does not allocate afresh for every frame. `stored_owners`, when
// given, are the buffers the jobs' stored bytes lie in (one per job): each
// is freed as soon as its frame has inflated, so that a group's stored and
// inflated bytes are not all held at once.
class OrderedFrameInflater {
 public:
  static constexpr std::uint64_t kParallelShareBytes = std::uint64_t{8} << 20;

  OrderedFrameInflater(std::span<const FrameJob> jobs, std::uint64_t limit,
                       std::span<std::vector<std::uint8_t>> outputs,
                       std::span<std::vector<std::uint8_t>> stored_owners = {});
  std::size_t size() const { return jobs_.size(); }
  // The i-th frame's bytes (valid until outputs[i] changes) or its error.
  RvtResult<std::span<const std::uint8_t>> take(std::size_t i);

 private:
  // Frame i has its final result: its stored bytes are not read again.
  void release_stored(std::size_t i);

  enum class State : std::uint8_t { Pending, Done, Failed };
  std::span<const FrameJob> jobs_;
  std::uint64_t limit_;
  std::span<std::vector<std::uint8_t>> outputs_;
  std::span<std::vector<std::uint8_t>> stored_owners_;
  std::vector<State> state_;
  std::vector<std::optional<RvtError>> errors_;
};

}  // namespace quelmar
