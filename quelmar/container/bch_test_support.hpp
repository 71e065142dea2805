#pragma once

// Fixture makers shared by the checksum-block tests: deterministic bytes and
// gzip members made with zlib (an independent encoder, so the tests do not
// check our decoding against our own encoding).

#include <cstdint>
#include <random>
#include <span>
#include <vector>

#include <gtest/gtest.h>
#include <zlib.h>

namespace quelmar::testing {

inline std::vector<std::uint8_t> random_bytes(std::size_t n, std::uint32_t seed) {
  std::mt19937 rng(seed);
  std::vector<std::uint8_t> out(n);
  for (auto& b : out) b = static_cast<std::uint8_t>(rng());
  return out;
}

// `payload` deflated by zlib at level 6 in one call: `window_bits` -15 for
// raw deflate data, 15 + 16 for a gzip member.
inline std::vector<std::uint8_t> zlib_deflated(std::span<const std::uint8_t> payload,
                                               int window_bits) {
  z_stream strm{};
  EXPECT_EQ(deflateInit2(&strm, 6, Z_DEFLATED, window_bits, 9, Z_DEFAULT_STRATEGY), Z_OK);
  std::vector<std::uint8_t> out(deflateBound(&strm, static_cast<uLong>(payload.size())) + 32);
  strm.next_in = const_cast<Bytef*>(payload.data());
  strm.avail_in = static_cast<uInt>(payload.size());
  strm.next_out = out.data();
  strm.avail_out = static_cast<uInt>(out.size());
  EXPECT_EQ(deflate(&strm, Z_FINISH), Z_STREAM_END);
  out.resize(strm.total_out);
  deflateEnd(&strm);
  return out;
}

// One gzip member with the plain 10-byte header zlib writes; with
// `partial_flush`, its data ends with a partial flush before the finish, as
// the members of Revit's partition frames do.
inline std::vector<std::uint8_t> gzip_member(std::span<const std::uint8_t> data, int level = 6,
                                             bool partial_flush = false) {
  z_stream zs{};
  deflateInit2(&zs, level, Z_DEFLATED, MAX_WBITS + 16, 8, Z_DEFAULT_STRATEGY);
  std::vector<std::uint8_t> out(deflateBound(&zs, data.size()) + 64);
  std::size_t done = 0;
  zs.next_out = out.data();
  zs.avail_out = static_cast<uInt>(out.size());
  int rc = Z_OK;
  while (rc != Z_STREAM_END) {
    const std::size_t n = std::min<std::size_t>(data.size() - done, 1u << 30);
    zs.next_in = const_cast<Bytef*>(data.data() + done);
    zs.avail_in = static_cast<uInt>(n);
    done += n;
    if (partial_flush && done == data.size()) {
      rc = deflate(&zs, Z_PARTIAL_FLUSH);
      partial_flush = false;
      continue;
    }
    rc = deflate(&zs, done == data.size() ? Z_FINISH : Z_NO_FLUSH);
  }
  out.resize(zs.total_out);
  deflateEnd(&zs);
  return out;
}

}  // namespace quelmar::testing
