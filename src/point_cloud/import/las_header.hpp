#pragma once

// The public header block of an ASPRS LAS file, versions 1.0 to 1.4, as the
// cloud reader needs it. Byte layout (little-endian), offsets from the start:
//     0  "LASF"                       94  header size u16
//    24  version major u8, minor u8    96  offset to point data u32
//   100  number of VLRs u32           104  point format u8 (bit 7: LASzip)
//   105  point record length u16      107  legacy point count u32
//   131  scale x, y, z f64            155  offset x, y, z f64
//   227  (1.3+) start of waveform data packets u64
//   235  (1.4)  start of first extended VLR u64, 243 their count u32,
//   247  (1.4)  64-bit point count
// The header is 227 bytes before 1.3, 235 in 1.3 and 375 in 1.4; writers may
// pad it, and the points start at their own offset after it.

#include <array>
#include <cstdint>
#include <expected>
#include <optional>
#include <span>
#include <string>

namespace dorvek {

struct LasHeader {
  std::uint8_t version_major = 0;
  std::uint8_t version_minor = 0;
  std::uint16_t header_size = 0;  // the end of the header, padding included
  std::uint32_t point_data_offset = 0;
  std::uint32_t vlr_count = 0;
  std::uint8_t point_format_byte = 0;  // as stored: bit 7 marks LASzip data
  std::uint16_t record_length = 0;
  std::uint64_t point_count = 0;  // legacy count, else the 64-bit one
  std::array<double, 3> scale{};
  std::array<double, 3> offset{};
  std::optional<std::uint64_t> waveform_start;    // 1.3 and later
  std::optional<std::uint64_t> first_evlr_start;  // 1.4

  std::uint8_t point_format() const { return point_format_byte & 0x3F; }
  bool compressed() const { return (point_format_byte & 0x80) != 0; }
};

// Smallest header of a version; none for versions other than 1.0 to 1.4.
std::optional<std::uint16_t> las_minimal_header_size(std::uint8_t major, std::uint8_t minor);

// Smallest record of point formats 0 to 10 (no extra bytes); none above 10.
std::optional<std::uint16_t> las_minimal_record_length(std::uint8_t point_format);

// Bytes of the file start that hold every field read here.
inline constexpr std::size_t kLasHeaderFieldBytes = 375;

// Parses the header from the file's first min(length, kLasHeaderFieldBytes)
// bytes. Errors are English descriptions of the fault: a file that ends
// inside its header, a wrong signature, an unknown version, or a header size
// below that version's.
std::expected<LasHeader, std::string> parse_las_header(std::span<const std::uint8_t> head,
                                                       std::uint64_t file_length);

}  // namespace dorvek
