#pragma once

// Strict decompression of one whole gzip member, for bytes we ship or made
// ourselves (the built-in project templates): unlike the tolerant readers of
// a Revit file's streams, a member whose trailer (CRC-32 and length) does not
// match, or that has bytes after it, is an error, never a partial result.

#include <cstdint>
#include <expected>
#include <span>
#include <string>
#include <vector>

namespace quelmar {

// Output beyond `max_output` is refused before it is kept. The error text is
// zlib's own message, or a short reason for what zlib does not check.
std::expected<std::vector<std::uint8_t>, std::string> gunzip_bytes(
    std::span<const std::uint8_t> member, std::uint64_t max_output = 1ull << 31);

}  // namespace quelmar
