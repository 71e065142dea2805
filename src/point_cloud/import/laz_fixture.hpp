#pragma once

// Generated LAS clouds for the LAZ tests and benchmarks: a scan-like walk
// with every field of point formats 0 to 3 varying (returns, classes, scan
// angles, point sources, GPS times that step, repeat, jump and interleave,
// 8- and 16-bit colours), and its LAZ form from the tests' encoder.

#include <cstdint>
#include <cstring>
#include <string>

#include "src/point_cloud/import/las_fixture.hpp"
#include "src/point_cloud/import/laz/laz_test_encoder.hpp"

namespace dorvek::test {

// Formats 6 and up switch scanner channels only when `channels` says so
// (colours across channels are not decoded).
inline std::string generated_las(std::uint8_t format, std::uint32_t count, std::uint32_t seed = 1,
                                 std::uint16_t extra_bytes = 0, std::uint8_t minor = 2,
                                 bool channels = false) {
  LasFixture f;
  f.minor = minor;
  f.format = format;
  f.scale = {0.001, 0.001, 0.0005};
  f.offset = {512000.0, -6300.25, 12.5};
  f.record_length = static_cast<std::uint16_t>(*las_minimal_record_length(format) + extra_bytes);
  f.records.resize(count);
  const bool extended = format >= 6;
  if (extended) {
    // LAS 1.4 keeps the count of these formats in its 64-bit field only.
    f.minor = 4;
    f.legacy_count = 0;
    f.wide_count = count;
  }
  std::uint64_t state = 0x9E3779B97F4A7C15ull ^ seed;
  auto next = [&] {
    state ^= state << 13;
    state ^= state >> 7;
    state ^= state << 17;
    return state;
  };
  std::int32_t x = 1000, y = -2000, z = 300;
  for (std::uint32_t i = 0; i < count; ++i) {
    const std::uint64_t r = next();
    // Mostly small regular steps, sometimes a jump to a new scan line.
    x += (r & 0xFF) == 0 ? static_cast<std::int32_t>(r >> 40) % 200000 - 100000
                         : 7 + static_cast<std::int32_t>((r >> 8) % 5);
    y += static_cast<std::int32_t>((r >> 16) % 41) - 20;
    z += static_cast<std::int32_t>((r >> 24) % 61) - 30;
    LasRecord& rec = f.records[i];
    rec.x = x;
    rec.y = y;
    rec.z = z;
    rec.intensity =
        static_cast<std::uint16_t>((r >> 32) % 3 == 0 ? (r >> 34) : 100 + (r >> 50) % 50);
    if (i % 3000 < 1500) {
      rec.r = static_cast<std::uint16_t>((i / 7) % 256);
      rec.g = static_cast<std::uint16_t>((i / 11) % 256);
      rec.b = static_cast<std::uint16_t>((r >> 44) % 256);
    } else {
      rec.r = rec.g = rec.b = static_cast<std::uint16_t>(r >> 48);
      if (i % 5 == 0) rec.b = static_cast<std::uint16_t>(rec.b ^ 0x1234);
    }
  }
  std::string las = f.bytes();
  // The fields the fixture leaves at zero.
  const std::size_t own = *las_minimal_record_length(format);
  const bool gps = format == 1 || format == 3;
  double t = 1.0e5;
  double other = 3.0e8;
  state = 0x1234567ull + seed;
  unsigned channel = 0;
  for (std::uint32_t i = 0; i < count; ++i) {
    char* rec = las.data() + las.size() - static_cast<std::size_t>(count - i) * f.record_length;
    const std::uint64_t r = next();
    const unsigned most = extended && i % 5000 < 100 ? 15 : 5;
    const unsigned returns = 1 + static_cast<unsigned>(r % 3 == 0 ? (r >> 3) % most : 0);
    const unsigned number = 1 + static_cast<unsigned>((r >> 6) % returns);
    if (extended) {
      // Returns in nibbles; the scanner channel (bits 4 and 5 of the flags)
      // switches now and then; the GPS time steps in most points.
      if ((format == 6 || channels) && (r >> 20) % 97 == 0)
        channel = static_cast<unsigned>((r >> 28) % 4);
      rec[14] = static_cast<char>(number | (returns << 4));
      rec[15] = static_cast<char>(channel << 4);
      rec[16] = 2;
      rec[20] = 7;
      if ((r >> 36) % 10 < 8) t += 1.0e-5;
      std::memcpy(rec + 22, &t, 8);
      continue;
    }
    rec[14] =
        static_cast<char>(number | (returns << 3) | (((i / 500) & 1) << 6) | ((i % 997 == 0) << 7));
    rec[15] = static_cast<char>(r % 7 == 0 ? (r >> 9) % 12 : 2);
    rec[16] = static_cast<char>(static_cast<std::int8_t>(static_cast<int>(i / 50 % 60) - 30));
    rec[17] = static_cast<char>(i % 4000 == 0 ? r >> 20 : 0);
    const std::uint16_t source = static_cast<std::uint16_t>(i / 20000 + 7);
    std::memcpy(rec + 18, &source, 2);
    if (gps) {
      const unsigned kind = static_cast<unsigned>((r >> 30) % 100);
      if (kind < 80)
        t += 1.0e-5;
      else if (kind < 85)
        t += 1.0e-5 * static_cast<double>((r >> 40) % 600);
      else if (kind < 90)
        t -= 2.5e-5 * static_cast<double>((r >> 40) % 12);
      else if (kind < 93)
        std::swap(t, other);  // a second sequence interleaved
      else if (kind < 94)
        t += 12345.678;  // far off: a new sequence
      std::memcpy(rec + 20, &t, 8);
    }
    for (std::size_t k = own; k < f.record_length; ++k)
      rec[k] = static_cast<char>(i % 13 == 0 ? r >> (8 * (k % 8)) : (i / 100 + k) % 256);
  }
  return las;
}

}  // namespace dorvek::test
