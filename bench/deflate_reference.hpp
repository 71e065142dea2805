#pragma once

// The yardstick the commit benchmarks' limits are set with: zlib's raw
// deflate at level 3, as the write-back engine deflated every rebuilt frame
// and element table when the limits were set. The limits stay on it, so that
// the commit's own codec is part of what is measured against them, not of
// the limit itself.

#include <cstdint>
#include <span>
#include <vector>

#include <zlib.h>

namespace quelmar::bench {

inline constexpr int kReferenceDeflateLevel = 3;

// `input` as one raw deflate stream; empty when zlib fails.
inline std::vector<std::uint8_t> reference_raw_deflate(std::span<const std::uint8_t> input) {
  z_stream strm{};
  if (deflateInit2(&strm, kReferenceDeflateLevel, Z_DEFLATED, -15, 8, Z_DEFAULT_STRATEGY) != Z_OK)
    return {};
  std::vector<std::uint8_t> out(deflateBound(&strm, static_cast<uLong>(input.size())));
  strm.next_in = const_cast<Bytef*>(input.data());
  strm.avail_in = static_cast<uInt>(input.size());
  strm.next_out = out.data();
  strm.avail_out = static_cast<uInt>(out.size());
  const int rc = deflate(&strm, Z_FINISH);
  out.resize(rc == Z_STREAM_END ? strm.total_out : 0);
  deflateEnd(&strm);
  return out;
}

}  // namespace quelmar::bench
