/*
 * Finds and decodes fixed-size wall records in a raw byte buffer. The tag looked up in the class
 * table goes to the finder, and each offset it returns can then be decoded with the same tag. The
 * decoder repeats the finder's checks of tag, pad and variant and names the one that failed, so it
 * also takes offsets from elsewhere. Nothing is kept between calls.
 */
#include "quelmar/arc_wall_record/arc_wall_record.hpp"

#include <bit>
#include <cstring>
#include <limits>

#include <fmt/format.h>

#include "quelmar/base/endian.hpp"
#include "quelmar/schema/class_table.hpp"

namespace quelmar {
namespace {

// Does no bounds check: the caller must already know that eight bytes from `at` lie inside the
// span.
double f64_at(std::span<const std::uint8_t> d, std::uint64_t at) {
  return std::bit_cast<double>(load_u64le(d.data() + at));
}

}  // namespace

std::optional<std::uint16_t> arc_wall_record_tag(const ClassTable& table) {
  return table.tag_of("VWall");
}

std::vector<std::uint64_t> find_arc_wall_record_offsets(std::span<const std::uint8_t> data,
                                                        std::uint16_t tag) {
  std::vector<std::uint64_t> out;
  // Must come before the subtraction below, which is unsigned and would wrap to a huge limit for a
  // shorter buffer.
  if (data.size() < kArcWallRecordBytes) return out;
  // Little-endian storage puts the low byte first, so a hit on it is a possible record start: tag
  // 402 (0x0192) is searched as 0x92.
  const auto low = static_cast<std::uint8_t>(tag & 0xFF);
  const std::uint8_t* const begin = data.data();
  const std::uint64_t last = data.size() - kArcWallRecordBytes;  // the last whole start
  std::uint64_t at = 0;
  while (at <= last) {
    // memchr is the fast byte search: compare the rest only at its hits.
    const void* hit = std::memchr(begin + at, low, static_cast<std::size_t>(last - at + 1));
    if (!hit) break;
    const auto p = static_cast<std::uint64_t>(static_cast<const std::uint8_t*>(hit) - begin);
    if (load_u16le(begin + p) == tag && load_u16le(begin + p + 2) == 0 &&
        load_u16le(begin + p + 16) == kArcWallRecordVariant)
      out.push_back(p);
    // Steps one byte, not a record length, so that a candidate starting inside another is found
    // too.
    at = p + 1;
  }
  return out;
}

std::expected<ArcWallRecord, std::string> decode_arc_wall_record(std::span<const std::uint8_t> data,
                                                                 std::uint64_t offset,
                                                                 std::uint16_t tag) {
  // Tested before the sum, since a wrapped `end` could pass the size check that follows.
  if (offset > std::numeric_limits<std::uint64_t>::max() - kArcWallRecordBytes)
    return std::unexpected(fmt::format("ArcWall decode: offset overflow at offset {}", offset));
  const std::uint64_t end = offset + kArcWallRecordBytes;
  if (data.size() < end)
    return std::unexpected(fmt::format("ArcWall decode: buffer too short ({} < {} at offset {})",
                                       data.size(), end, offset));
  const std::uint8_t* p = data.data() + offset;
  ArcWallRecord r;
  r.tag = load_u16le(p);
  if (r.tag != tag)
    return std::unexpected(
        fmt::format("ArcWall decode: expected tag 0x{:04x}, got 0x{:04x} at "
                    "offset {}",
                    tag, r.tag, offset));
  if (const std::uint16_t pad = load_u16le(p + 2); pad != 0)
    return std::unexpected(fmt::format(
        "ArcWall decode: expected filter_pad 0x0000, got 0x{:04x} at offset {}", pad, offset));
  r.variant = load_u16le(p + 16);
  if (r.variant != kArcWallRecordVariant)
    return std::unexpected(
        fmt::format("ArcWall decode: expected variant 0x{:04x}, got 0x{:04x} "
                    "at offset {}",
                    kArcWallRecordVariant, r.variant, offset));
  r.header_value = load_u64le(p + 4);
  r.header_word = load_u32le(p + 12);
  // The two groups adjoin: `ends` fills bytes 18 to 65, `extra` 66 to 113, which leaves byte 114
  // for `last`.
  for (std::size_t i = 0; i < 6; ++i) {
    r.ends[i] = f64_at(data, offset + 18 + 8 * i);
    r.extra[i] = f64_at(data, offset + 66 + 8 * i);
  }
  r.last = p[114];
  return r;
}

}  // namespace quelmar
