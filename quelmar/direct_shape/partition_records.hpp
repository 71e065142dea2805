#pragma once

// The element records of every partition stream of a file, read whole by
// frame kind: what the DirectShape writer searches for materials and reads
// back after a commit. Records cross frame boundaries, so each kind's
// records are scanned in the joined runs of consecutive frames of that kind.

#include <cstdint>
#include <functional>
#include <span>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "quelmar/base/error.hpp"
#include "quelmar/partitions/inflated_partition.hpp"
#include "quelmar/partitions/record_framing.hpp"

namespace quelmar {

class RvtFile;

// Byte ranges (start, end) of the inflated payload that hold frames of
// `kind`, in frame order; a frame that starts where the previous range ends
// extends it, unless a frame between them did not inflate.
std::vector<std::pair<std::uint64_t, std::uint64_t>> frame_ranges_of_kind(
    std::span<const FrameSpan> frames, std::uint32_t kind);

// One record: the stream it is in, its frame kind and its body.
struct PartitionRecord {
  std::string_view stream;
  std::uint32_t frame_kind = 0;
  std::uint64_t id = 0;
  std::span<const std::uint8_t> body;
};

// Visits the records of `kinds` in every "Partitions/" stream, in stream
// listing order and, within a stream, kind by kind in the order given;
// `visit` returns false to stop. Read and inflate errors pass on.
// `only`, when given, names the streams to read (others are skipped).
RvtResult<void> for_each_partition_record(const RvtFile& file, unsigned id_width,
                                          std::span<const std::uint32_t> kinds,
                                          const std::function<bool(const PartitionRecord&)>& visit,
                                          std::span<const std::string> only = {});

}  // namespace quelmar
