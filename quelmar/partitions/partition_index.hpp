#pragma once

// The frame index of a partition stream held whole in memory. Indexing reads
// only frame headers, so scans can pick frames by kind before they pay for
// inflating them. A damaged header is not an error: the index searches for
// the next gzip signature and goes on from the header that member would have.

#include <cstdint>
#include <span>
#include <vector>

#include "quelmar/partitions/frame_layout.hpp"

namespace quelmar {

struct PartitionFrame {
  std::uint64_t header_offset = 0;
  std::uint64_t member_offset = 0;  // header_offset + 16
  std::uint32_t stored_len = 0;
  std::uint32_t records_len = 0;  // a size hint only; 0 for a frame holding just the end record
  std::uint32_t frame_kind = 0;
  std::uint32_t frame_extra = 0;
  // The trailer words at member_offset + stored_len - 8 and - 2; 0 when the
  // stored data is shorter than a trailer.
  std::uint16_t tag_a = 0;
  std::uint16_t tag_b = 0;

  friend bool operator==(const PartitionFrame&, const PartitionFrame&) = default;
};

struct PartitionIndex {
  std::vector<PartitionFrame> frames;  // stream order
  std::uint64_t payload_len = 0;
  std::uint64_t first_frame_offset = kPartitionHeaderBytes;
  std::uint64_t stored_total = 0;
  std::uint64_t records_total = 0;
  // Indexing stopped at kMaxPartitionFrames frames; the rest of the stream
  // is not in `frames`. Scans refuse such an index.
  bool frame_limit_reached = false;
  // Headers that did not read though a gzip member follows them where
  // their frame's would: frames lost to a damaged header, each counted as a
  // skipped frame, so that the model read without them is not taken for
  // the whole.
  std::uint64_t unreadable_headers = 0;
};

// Never fails. A header is taken when its stored length is not 0, its frame
// ends within the payload and its member starts with 1F 8B 08.
PartitionIndex partition_frames_of(std::span<const std::uint8_t> payload);

// Length of the frame's gzip member: stored_len, or stored_len - 8 when its
// last 8 bytes are a frame trailer.
std::uint64_t frame_member_len(std::span<const std::uint8_t> payload, const PartitionFrame& frame);

}  // namespace quelmar
