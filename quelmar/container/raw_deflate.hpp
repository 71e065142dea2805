#pragma once

// Raw deflate (RFC 1951, no zlib or gzip wrapper) and the inflation that
// reports how much compressed input it used. Every member the write-back
// engine writes into a partition frame or a "Global/" stream is compressed
// here, and the "Global/" members are read back with the same code.

#include <cstdint>
#include <optional>
#include <span>
#include <vector>

#include "quelmar/base/error.hpp"

namespace quelmar {

// The level every rebuilt frame and element table is written at: Revit reads
// any level, and 3 is the best trade-off of time against size seen on the
// real files.
inline constexpr int kWritebackDeflateLevel = 3;

// The whole of `input` as one finished raw deflate stream at `level` (0 to
// 9). A compressor failure is MalformedData "deflate: {zlib's message}".
RvtResult<std::vector<std::uint8_t>> raw_deflate(std::span<const std::uint8_t> input, int level);

struct RawInflateResult {
  std::vector<std::uint8_t> bytes;
  std::uint64_t consumed = 0;  // compressed bytes up to the end of the deflate stream
};

// Inflates the raw deflate stream at the start of `input`. Nothing when the
// data is bad, the stream does not end within `input`, or it inflates to
// more than `cap` bytes (checked before the output grows past it).
std::optional<RawInflateResult> raw_inflate(std::span<const std::uint8_t> input, std::uint64_t cap);

}  // namespace quelmar
