#pragma once

// LAS files for the tests, written field by field from the public ASPRS
// layout (las_header.hpp lists the offsets): a header of any version, an
// optional variable length record, and point records of any format.

#include <array>
#include <cstdint>
#include <cstring>
#include <optional>
#include <string>
#include <vector>

#include "src/point_cloud/import/las_header.hpp"

namespace dorvek::test {

struct LasRecord {
  std::int32_t x = 0, y = 0, z = 0;
  std::uint16_t intensity = 0;
  std::uint16_t r = 0, g = 0, b = 0;
};

struct LasFixture {
  std::uint8_t minor = 2;
  std::uint8_t format = 2;
  std::uint16_t header_size = 0;  // 0: the version's own
  std::uint16_t record_length = 0;
  std::array<double, 3> scale{0.01, 0.01, 0.01};
  std::array<double, 3> offset{100.0, 200.0, 0.0};
  std::vector<LasRecord> records;
  std::optional<std::uint32_t> legacy_count;  // default: the records
  std::uint64_t wide_count = 0;               // 1.4: the 64-bit count
  std::uint64_t waveform_start = 0;
  std::uint64_t evlr_start = 0;
  std::size_t vlr_bytes = 0;  // a record of this many bytes before the points
  std::optional<std::uint32_t> point_data_offset;

  template <typename T>
  static void put(std::string& out, std::size_t at, T v) {
    std::memcpy(out.data() + at, &v, sizeof v);
  }

  std::string bytes() const {
    static constexpr std::uint16_t kRgb[] = {0, 0, 20, 28, 0, 28, 0, 30, 30, 0, 30};
    const std::uint16_t size =
        header_size ? header_size : las_minimal_header_size(1, minor).value_or(227);
    const std::uint16_t length =
        record_length ? record_length : *las_minimal_record_length(format & 0x3F);
    // Fields of a later version than the header size holds are cut off.
    std::string out(std::max<std::size_t>(size, kLasHeaderFieldBytes), '\0');
    std::memcpy(out.data(), "LASF", 4);
    out[24] = 1;
    out[25] = static_cast<char>(minor);
    put<std::uint16_t>(out, 94, size);
    put<std::uint32_t>(out, 96, point_data_offset.value_or(size + vlr_bytes));
    put<std::uint32_t>(out, 100, vlr_bytes ? 1 : 0);
    out[104] = static_cast<char>(format);
    put<std::uint16_t>(out, 105, length);
    put<std::uint32_t>(out, 107, legacy_count.value_or(static_cast<std::uint32_t>(records.size())));
    for (int i = 0; i < 3; ++i) {
      put<double>(out, 131 + 8 * i, scale[i]);
      put<double>(out, 155 + 8 * i, offset[i]);
    }
    if (minor >= 3) put<std::uint64_t>(out, 227, waveform_start);
    if (minor >= 4) {
      put<std::uint64_t>(out, 235, evlr_start);
      put<std::uint64_t>(out, 247, wide_count);
    }
    out.resize(size);
    out.append(vlr_bytes, '\0');
    for (const LasRecord& rec : records) {
      std::string r(length, '\0');
      put(r, 0, rec.x);
      put(r, 4, rec.y);
      put(r, 8, rec.z);
      put(r, 12, rec.intensity);
      if (const std::uint16_t at = (format & 0x3F) < std::size(kRgb) ? kRgb[format & 0x3F] : 0) {
        put(r, at, rec.r);
        put(r, at + 2u, rec.g);
        put(r, at + 4u, rec.b);
      }
      out += r;
    }
    return out;
  }
};

}  // namespace dorvek::test
