/*
 * Reads frame headers, finds gzip members in raw bytes and tells a member from the trailer that
 * may follow it. The functions keep no state, and a signature found is only a candidate.
 */
#include "quelmar/partitions/frame_layout.hpp"

#include <cstring>

#include "quelmar/base/endian.hpp"

namespace quelmar {

FrameHeader parse_frame_header(const std::uint8_t* p) {
  return {load_u32le(p), load_u32le(p + 4), load_u32le(p + 8), load_u32le(p + 12)};
}

bool has_gzip_signature(std::span<const std::uint8_t> bytes, std::uint64_t at) {
  // Checking `at` against the size first keeps the subtraction from wrapping when `at` lies past
  // the end.
  return at <= bytes.size() && bytes.size() - at >= 3 && bytes[at] == 0x1f &&
         bytes[at + 1] == 0x8b && bytes[at + 2] == 0x08;
}

std::optional<std::uint64_t> find_gzip_signature(std::span<const std::uint8_t> bytes,
                                                 std::uint64_t from) {
  const std::uint64_t n = bytes.size();
  while (n >= 3 && from <= n - 3) {
    // Only starts with two bytes after them are searched: n = 10 and from = 4 cover 4 to 7.
    const void* hit = std::memchr(bytes.data() + from, 0x1f, n - 2 - from);
    if (hit == nullptr) return std::nullopt;
    const auto at =
        static_cast<std::uint64_t>(static_cast<const std::uint8_t*>(hit) - bytes.data());
    if (bytes[at + 1] == 0x8b && bytes[at + 2] == 0x08) return at;
    from = at + 1;
  }
  return std::nullopt;
}

bool is_frame_trailer(std::span<const std::uint8_t, kFrameTrailerBytes> last8,
                      std::uint64_t stored_len) {
  const std::uint16_t tag_a = load_u16le(last8.data());
  const std::uint32_t length = load_u32le(last8.data() + 2);
  const std::uint16_t tag_b = load_u16le(last8.data() + 6);
  if (length != stored_len) return false;
  // The cast wraps the distance at 16 bits, so 0xFFFE and 0x0003 are 5 apart.
  const auto distance = static_cast<std::uint16_t>(tag_b - tag_a);
  return distance == 2 || distance == 5 || distance == 7;
}

std::uint64_t stored_member_len(std::span<const std::uint8_t> stored) {
  const std::uint64_t n = stored.size();
  if (n < kFrameTrailerBytes) return n;
  const auto last8 = stored.subspan(n - kFrameTrailerBytes).first<kFrameTrailerBytes>();
  // The stated length includes the trailer itself: 100 stored bytes leave a member of 92.
  return is_frame_trailer(last8, n) ? n - kFrameTrailerBytes : n;
}

}  // namespace quelmar
