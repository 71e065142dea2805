#pragma once

// RCS scan files for the tests, written field by field to the layout the
// reader documents (rcs_reader.hpp). They check our reading of that layout,
// not files from real scanners, of which we have none.

#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

namespace dorvek::rcs::test {

struct FixturePoint {
  std::uint32_t qx = 0, qy = 0, qz = 0;  // millimetres from the voxel's corner
  std::uint8_t r = 0, g = 0, b = 0;
};

struct FixtureVoxel {
  double corner[3] = {0, 0, 0};
  std::vector<FixturePoint> points;
  std::uint32_t extra_bytes = 0;  // payload bytes in front of the points
  std::uint32_t id_count = 1;
};

struct FixtureChunk {
  std::uint64_t id, offset, size;
};

struct RcsFixture {
  std::uint32_t major = 3, minor = 2;
  double origin[3] = {10.0, 20.0, 1.5};
  double rotation[3] = {0, 0, 0};
  double scale[3] = {1, 1, 1};
  std::vector<FixtureVoxel> voxels;
  // Extra chunk entries after the two real ones, and a way to spoil those.
  std::vector<FixtureChunk> extra_chunks;
  std::int64_t payload_size_change = 0;

  template <typename T>
  static void put(std::string& s, std::size_t at, T v) {
    std::memcpy(s.data() + at, &v, sizeof v);
  }

  std::string bytes() const {
    const std::size_t chunks = 2 + extra_chunks.size();
    std::string out(301 + 24 * chunks, '\0');
    std::memcpy(out.data(), "ADOCT\0\0\0", 8);
    put(out, 8, major);
    put(out, 12, minor);
    for (int a = 0; a < 3; ++a) {
      put(out, 16 + 8 * a, origin[a]);
      put(out, 40 + 8 * a, rotation[a]);
      put(out, 64 + 8 * a, scale[a]);
      put(out, 136 + 8 * a, 100.0);  // boxes from 0 to 100
      put(out, 184 + 8 * a, 100.0);
    }
    std::uint64_t total = 0;
    for (const FixtureVoxel& v : voxels) total += v.points.size();
    put(out, 216, total);
    std::memcpy(out.data() + 227, "fixture scan", 12);
    put(out, 297, static_cast<std::uint32_t>(chunks));
    std::string payload;
    for (const FixtureVoxel& v : voxels) {
      payload.append(v.extra_bytes, '\x55');
      for (const FixturePoint& p : v.points) {
        std::string rec(16, '\0');
        put(rec, 0,
            std::uint64_t{p.qx} | (std::uint64_t{p.qy} << 18) | (std::uint64_t{p.qz} << 36) |
                (std::uint64_t{0x2AB} << 54));
        rec[8] = static_cast<char>(p.r);
        rec[9] = static_cast<char>(p.g);
        rec[10] = static_cast<char>(p.b);
        payload += rec;
      }
    }
    std::string dir(8 + 368 * voxels.size(), '\0');
    put(dir, 0, static_cast<std::uint64_t>(voxels.size()));
    for (std::size_t i = 0; i < voxels.size(); ++i) {
      const FixtureVoxel& v = voxels[i];
      const std::size_t at = 8 + 368 * i;
      for (int a = 0; a < 3; ++a) {
        put(dir, at + 8 * a, v.corner[a]);
        put(dir, at + 24 + 8 * a, v.corner[a] + 262.143);
        put(dir, at + 48 + 8 * a, v.corner[a]);
        put(dir, at + 72 + 8 * a, v.corner[a] + 1);
      }
      put(dir, at + 96, v.id_count);
      put(dir, at + 100, static_cast<std::uint32_t>(v.points.size()));
      put(dir, at + 104, static_cast<std::uint32_t>(v.extra_bytes + 16 * v.points.size()));
      for (std::uint32_t k = 0; k < std::min<std::uint32_t>(v.id_count, 64); ++k)
        if (108 + 4 * k + 4 <= 368) put(dir, at + 108 + 4 * k, 1000 + k);
    }
    const std::uint64_t payload_at = out.size();
    const std::uint64_t dir_at = payload_at + payload.size();
    put(out, 301, std::uint64_t{1});
    put(out, 309, payload_at);
    put(out, 317,
        static_cast<std::uint64_t>(static_cast<std::int64_t>(payload.size()) +
                                   payload_size_change));
    put(out, 325, std::uint64_t{2});
    put(out, 333, dir_at);
    put(out, 341, static_cast<std::uint64_t>(dir.size()));
    for (std::size_t i = 0; i < extra_chunks.size(); ++i) {
      put(out, 349 + 24 * i, extra_chunks[i].id);
      put(out, 357 + 24 * i, extra_chunks[i].offset);
      put(out, 365 + 24 * i, extra_chunks[i].size);
    }
    return out + payload + dir;
  }

  // Field offsets for the tests that spoil one of them.
  static constexpr std::size_t kChunkCount = 297;
  static constexpr std::size_t kPayloadSize = 317;
  static constexpr std::size_t kDirOffset = 333;
};

// Voxels of `count` points each, point k at (k mod 1000, k / 1000, v) mm.
inline std::vector<FixtureVoxel> voxels_of(std::size_t voxels, std::size_t count) {
  std::vector<FixtureVoxel> out(voxels);
  for (std::size_t v = 0; v < voxels; ++v) {
    out[v].corner[0] = static_cast<double>(v);
    for (std::size_t k = 0; k < count; ++k)
      out[v].points.push_back({static_cast<std::uint32_t>(k % 1000),
                               static_cast<std::uint32_t>(k / 1000), static_cast<std::uint32_t>(v),
                               static_cast<std::uint8_t>(k), 7, static_cast<std::uint8_t>(v)});
  }
  return out;
}

}  // namespace dorvek::rcs::test
