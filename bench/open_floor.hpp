#pragma once

// The floor an open is measured against: what no open can do without, the
// file read from its path (the page cache, after the first run), its
// streams walked with our reader (every stream read, checksum blocks
// removed) and every partition frame inflated by libdeflate whole, into
// the size its trailer states. The frames are inflated on the pool the
// caller's thread limit allows; the streams are read in order.

#include <cstdint>
#include <filesystem>

namespace quelmar::bench {

struct OpenFloor {
  std::uint64_t file_bytes = 0;
  std::uint64_t streams = 0;
  std::uint64_t frames = 0;
  std::uint64_t inflated_bytes = 0;  // of the frames
  std::uint64_t failed_frames = 0;   // that libdeflate refused
  std::uint64_t unread_streams = 0;  // that did not read: the floor leaves them out
};

// One pass of the floor over the file at `path`; all zero when it does not open.
OpenFloor open_floor(const std::filesystem::path& path);

}  // namespace quelmar::bench
