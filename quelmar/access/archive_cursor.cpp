/*
 * Reads little-endian integers and byte runs from a record's data, with take as the one place that
 * checks bounds and moves the position.
 */
#include "quelmar/access/archive_cursor.hpp"

#include <fmt/format.h>

#include "quelmar/base/endian.hpp"

namespace quelmar {

std::expected<std::span<const std::uint8_t>, DecodeError> ArchiveCursor::take(std::uint64_t n) {
  const std::uint64_t size = data.size();
  // Subtracting avoids the overflow that position + n could have. With size 10, position 8 and n
  // 4, 4 > 2 fails.
  if (position > size || n > size - position)
    return std::unexpected(DecodeError{position, fmt::format("eof reading {} bytes", n)});
  const auto out = data.subspan(static_cast<std::size_t>(position), static_cast<std::size_t>(n));
  position += n;
  return out;
}

std::expected<std::uint16_t, DecodeError> ArchiveCursor::read_u16() {
  auto bytes = take(2);
  if (!bytes) return std::unexpected(std::move(bytes.error()));
  return load_u16le(bytes->data());
}

std::expected<std::uint32_t, DecodeError> ArchiveCursor::read_u32() {
  auto bytes = take(4);
  if (!bytes) return std::unexpected(std::move(bytes.error()));
  return load_u32le(bytes->data());
}

}  // namespace quelmar
