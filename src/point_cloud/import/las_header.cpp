/*
 * Turns the first bytes of a LAS file into a LasHeader, or into an error text at the first check
 * that fails. The checks are ordered so that each read is covered: enough bytes for the oldest
 * header, then signature and version, then the sizes that depend on the version. The smallest
 * record length of a point format is a separate look-up that the parser does not apply, so
 * record_length comes back as stored.
 */
#include "src/point_cloud/import/las_header.hpp"

#include <bit>
#include <cstring>

#include "quelmar/base/endian.hpp"

namespace dorvek {

namespace {

// Checks no bounds itself. The 227-byte test in parse_las_header covers its furthest read, which
// ends at 155 + 16 + 8 = 179.
double f64_at(std::span<const std::uint8_t> bytes, std::size_t offset) {
  return std::bit_cast<double>(quelmar::load_u64le(bytes.data() + offset));
}

constexpr std::size_t kLegacyHeaderSize = 227;

}  // namespace

std::optional<std::uint16_t> las_minimal_header_size(std::uint8_t major, std::uint8_t minor) {
  if (major != 1 || minor > 4) return std::nullopt;
  if (minor <= 2) return 227;
  return minor == 3 ? 235 : 375;
}

std::optional<std::uint16_t> las_minimal_record_length(std::uint8_t point_format) {
  static constexpr std::uint16_t kLengths[] = {20, 28, 26, 34, 57, 63, 30, 36, 38, 59, 67};
  if (point_format >= std::size(kLengths)) return std::nullopt;
  return kLengths[point_format];
}

std::expected<LasHeader, std::string> parse_las_header(std::span<const std::uint8_t> head,
                                                       std::uint64_t file_length) {
  if (head.size() < kLegacyHeaderSize)
    return std::unexpected("the file ends inside the LAS header (" + std::to_string(head.size()) +
                           " of at least 227 bytes)");
  if (std::memcmp(head.data(), "LASF", 4) != 0)
    return std::unexpected(std::string("the file does not begin with the LAS signature"));
  LasHeader h;
  h.version_major = head[24];
  h.version_minor = head[25];
  const std::optional<std::uint16_t> minimal =
      las_minimal_header_size(h.version_major, h.version_minor);
  if (!minimal)
    return std::unexpected("LAS version " + std::to_string(h.version_major) + "." +
                           std::to_string(h.version_minor) + " is not one of 1.0 to 1.4");
  h.header_size = quelmar::load_u16le(head.data() + 94);
  if (h.header_size < *minimal)
    return std::unexpected("the LAS " + std::to_string(h.version_major) + "." +
                           std::to_string(h.version_minor) + " header declares " +
                           std::to_string(h.header_size) + " bytes, fewer than its " +
                           std::to_string(*minimal));
  // The head may stop at kLasHeaderFieldBytes, so a header padded to 400 bytes is measured against
  // file_length instead. The test on head is what covers the version's own fields below, up to
  // byte 255 in 1.4.
  if (head.size() < *minimal || file_length < h.header_size)
    return std::unexpected("the file ends inside the LAS header (" + std::to_string(file_length) +
                           " of " + std::to_string(h.header_size) + " bytes)");
  h.point_data_offset = quelmar::load_u32le(head.data() + 96);
  h.vlr_count = quelmar::load_u32le(head.data() + 100);
  h.point_format_byte = head[104];
  h.record_length = quelmar::load_u16le(head.data() + 105);
  h.point_count = quelmar::load_u32le(head.data() + 107);
  for (int i = 0; i < 3; ++i) {
    h.scale[i] = f64_at(head, 131 + 8 * i);
    h.offset[i] = f64_at(head, 155 + 8 * i);
  }
  // Before 1.3 these bytes can be padding or data behind the header, so the optional stays empty.
  if (h.version_minor >= 3) h.waveform_start = quelmar::load_u64le(head.data() + 227);
  if (h.version_minor >= 4) {
    h.first_evlr_start = quelmar::load_u64le(head.data() + 235);
    // Files with more than 2^32 points, or of the newer point formats, leave
    // the legacy count at zero.
    if (h.point_count == 0) h.point_count = quelmar::load_u64le(head.data() + 247);
  }
  return h;
}

}  // namespace dorvek
