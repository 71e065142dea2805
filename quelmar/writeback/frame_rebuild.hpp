#pragma once

// Writing one partition frame again around new inflated bytes. The frame
// keeps everything of the stored frame that is not a length or a checksum:
// its kind and fourth header word, its 10-byte gzip header (time stamp and
// operating-system byte included) and its trailer tags; it gets a fresh
// deflate stream, CRC-32 and ISIZE, and is accepted only when the partition
// reader indexes it as one frame and inflates it back to exactly the bytes
// it was built from (the inflation left to a caller that inflates the frame
// from the document it writes, see `FrameInflateCheck`).
//
// Layout written (little-endian):
//   [S][records_len][kind][extra] gzip header (10) | deflate (D) | CRC-32 | ISIZE
//   | trailer [tag_a][S][tag_b]  (only when the stored frame had one)
// with S = D + 18 (+ 8 with a trailer). The 8 bytes that follow every frame
// in the stream belong to no frame and are neither written nor changed.

#include <cstdint>
#include <span>
#include <vector>

#include "quelmar/base/error.hpp"
#include "quelmar/partitions/partition_index.hpp"

namespace quelmar {

// Where the rebuilt frame is inflated to prove it holds its bytes: here, or
// by the caller from the new document it is written into (the commit's
// read-back does so for every frame it rebuilt), which proves the same bytes
// where they end up; the header words are checked here either way.
enum class FrameInflateCheck { Here, ByCaller };

// The new frame bytes for `frame` of `payload` (the stored partition
// payload). `records_len` is the frame's length word, which is defined by the
// records the frame holds (the sum of their body lengths, or with the older
// framing overhead), never by the inflated length: the caller that changed
// the records computes it, and passes the stored word when the record set
// and every body length are unchanged.
//
// `kept_inflated`, when not 0, says that `inflated` starts with the stored
// frame's whole inflated bytes, `kept_inflated` of them: what follows is
// then deflated after the stored deflate data where that data allows it
// (the frame is inflated here to prove it), instead of the frame whole.
//
// MalformedData "frame gzip header with flags" for a stored member with any
// header flag, "deflate: {}" when the compressor fails, "rebuilt frame does
// not read back" when the reader does not give back `inflated`.
RvtResult<std::vector<std::uint8_t>> rebuild_partition_frame(
    std::span<const std::uint8_t> payload, const PartitionFrame& frame,
    std::span<const std::uint8_t> inflated, std::uint32_t records_len, int level,
    FrameInflateCheck inflate_check = FrameInflateCheck::Here, std::size_t kept_inflated = 0);

}  // namespace quelmar
