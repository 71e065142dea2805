#pragma once

// The sizes and ranges the whole library keeps to, each written once here
// and derived everywhere else. Hostile files are refused at these limits
// before anything of that size is allocated.

#include <cstdint>

namespace quelmar {

inline constexpr std::uint64_t kMiB = std::uint64_t{1} << 20;
inline constexpr std::uint64_t kGiB = std::uint64_t{1} << 30;

// A whole Revit file held in memory, and the largest partition stream read.
inline constexpr std::uint64_t max_file_bytes = 2 * kGiB;
// A stream read whole. A partition stream larger than this is read and
// committed in pieces (the large-partition path); a run segment and the
// inflated output of one frame or one "Global/" member stay below it.
inline constexpr std::uint64_t max_stream_bytes = 256 * kMiB;
// The output of one inflate call: a partition frame, a gzip member.
inline constexpr std::uint64_t max_inflated_bytes = 256 * kMiB;

// The Revit releases whose files the write-back engine edits.
inline constexpr std::uint32_t first_editable_release = 2015;
inline constexpr std::uint32_t last_editable_release = 2027;

}  // namespace quelmar
