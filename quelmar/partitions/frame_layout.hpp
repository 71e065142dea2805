#pragma once

// The byte layout of a partition stream as both frame indexers see it: a
// 28-byte stream header, then frames of a 16-byte header, one gzip member
// (optionally followed by an 8-byte trailer inside the stored data) and 8
// bytes that belong to no frame. Runs of frames are separated by bytes that
// are not frames, so the indexers find the next run by its gzip signature.

#include <cstdint>
#include <optional>
#include <span>

namespace quelmar {

inline constexpr std::uint64_t kPartitionHeaderBytes = 28;
inline constexpr std::uint64_t kFrameHeaderBytes = 16;
// The words after the stored data (not read) that complete a frame.
inline constexpr std::uint64_t kFrameTailBytes = 8;
inline constexpr std::uint64_t kFrameTrailerBytes = 8;
// Bounds the index of a hostile stream made of tiny frames.
inline constexpr std::uint64_t kMaxPartitionFrames = 1'000'000;

inline constexpr std::uint32_t kPlainFrameKind = 101;
inline constexpr std::uint32_t kElementFrameKind = 102;
inline constexpr std::uint32_t kGraphicsFrameKind = 103;
// The kinds real frames have; a frame of another kind holds records no
// reader takes, so its kind word is taken for damage.
constexpr bool is_known_frame_kind(std::uint32_t kind) {
  return kind == kPlainFrameKind || kind == kElementFrameKind || kind == kGraphicsFrameKind;
}

struct FrameHeader {
  std::uint32_t stored_len = 0;
  std::uint32_t records_len = 0;
  std::uint32_t frame_kind = 0;
  std::uint32_t frame_extra = 0;
};

// The four words at `p` (16 readable bytes).
FrameHeader parse_frame_header(const std::uint8_t* p);

// Whether 1F 8B 08 starts at `at`.
bool has_gzip_signature(std::span<const std::uint8_t> bytes, std::uint64_t at);

// First 1F 8B 08 at or after `from` whose three bytes lie in `bytes`.
std::optional<std::uint64_t> find_gzip_signature(std::span<const std::uint8_t> bytes,
                                                 std::uint64_t from);

// Whether the last 8 bytes of a frame's stored data are its trailer:
// [u16 tag_a][u32 stored length][u16 tag_b]. The tags are the class tags of
// two schema classes, so they change from build to build; only their
// distance is stable per release (2 in 2012, 5 in 2013-2017, 7 from 2018),
// and the middle word always repeats the stored length.
bool is_frame_trailer(std::span<const std::uint8_t, kFrameTrailerBytes> last8,
                      std::uint64_t stored_len);

// Length of the gzip member in `stored` (a frame's whole stored data).
std::uint64_t stored_member_len(std::span<const std::uint8_t> stored);

}  // namespace quelmar
