#pragma once

// CRC-32 as gzip, zlib and PNG use it (CRC-32/ISO-HDLC: reflected 0xEDB88320,
// initial register and final complement all ones). The one checksum routine of
// the system: gzip trailers, and the checksums our writers store with their
// own records.

#include <array>
#include <cstdint>
#include <span>

namespace quelmar {

// Checksum of `bytes`; 0 for no bytes.
std::uint32_t crc32(std::span<const std::uint8_t> bytes);

// Continues a checksum over more bytes: `crc32_update(crc32(a), b)` equals
// the checksum of a followed by b, and `crc32_update(0, b)` equals `crc32(b)`.
// Lets a decoder check a trailer without holding the whole output.
std::uint32_t crc32_update(std::uint32_t checksum, std::span<const std::uint8_t> bytes);

// The byte table (entry i: the reflected remainder of byte i), filled on
// first use; safe to ask for from any thread.
const std::array<std::uint32_t, 256>& crc32_table();

}  // namespace quelmar
