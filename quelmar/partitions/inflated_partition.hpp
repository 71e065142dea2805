#pragma once

// A whole partition inflated at once, for readers that want every frame's
// records in one buffer (and for streams that hold gzip members but no
// frame headers).

#include <cstdint>
#include <span>
#include <vector>

namespace quelmar {

inline constexpr std::uint64_t kMemberFallbackLimitBytes = std::uint64_t{256} << 20;
inline constexpr std::uint64_t kInflatedPartitionLimitBytes = std::uint64_t{1} << 30;

struct FrameSpan {
  std::uint64_t offset = 0;  // in InflatedPartition::payload
  std::uint64_t length = 0;
  std::uint32_t frame_kind = 0;
  // A frame before this one (after the previous span) did not inflate: the
  // two spans touch in the payload but not in the stream, so a reader must
  // not join them into one run of records.
  bool after_gap = false;

  friend bool operator==(const FrameSpan&, const FrameSpan&) = default;
};

struct InflatedPartition {
  std::vector<std::uint8_t> payload;  // inflated frames back to back, in frame order
  std::vector<FrameSpan> spans;       // one per frame that inflated
  // Frames left out because they did not inflate, because the total would
  // have passed the limit (then every later frame is left out too), or
  // because their header did not read (one for each such stretch).
  std::uint64_t skipped_frames = 0;
  bool total_limit_reached = false;
};

// Never fails. With no frame at all, every gzip member of the payload is
// inflated and joined (no spans). At most `total_limit` bytes in all.
InflatedPartition inflate_partition(std::span<const std::uint8_t> payload,
                                    std::uint64_t total_limit = kInflatedPartitionLimitBytes);

// Every gzip member found by its signature, inflated leniently, in order;
// members that do not inflate are left out; stops before the member that
// would pass `total_limit`.
std::vector<std::vector<std::uint8_t>> inflate_all_gzip_members(std::span<const std::uint8_t> bytes,
                                                                std::uint64_t member_limit,
                                                                std::uint64_t total_limit);

}  // namespace quelmar
