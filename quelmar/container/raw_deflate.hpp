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
#include "quelmar/container/whole_inflate.hpp"

namespace quelmar {

// The highest compression level `raw_deflate` takes (libdeflate's scale;
// without libdeflate, zlib's levels above 9 are 9).
inline constexpr int kMaxDeflateLevel = 12;

// The level every rebuilt partition frame is written at: Revit reads any
// valid deflate stream. On the real files' frames libdeflate's level 1
// deflates in about half the instructions of zlib's level 3, the level
// written before, to output about 6 % larger (14.3 % of the inflated bytes
// against 13.5 %); a commit rewrites a frame or two, so the time counts and
// the size hardly does.
inline constexpr int kWritebackDeflateLevel = 1;

// The whole of `input` as one finished raw deflate stream at `level` (0 to
// kMaxDeflateLevel), by libdeflate where the build has it and zlib
// otherwise: the same input and level give the same bytes every time, on
// any thread. A compressor failure is MalformedData "deflate: {why}".
RvtResult<std::vector<std::uint8_t>> raw_deflate(std::span<const std::uint8_t> input, int level);

// A stream closed as zlib closes it after a partial flush: its data, then
// an empty non-final block of fixed codes, then an empty final block of
// fixed codes, then zero bits up to the end of the last byte (how Revit's
// partition frames end). The bit offset where that closing starts (where
// the data's last block ends), or nothing for a stream that ends any other
// way. Only the closing bits are looked at: that a block ends there is
// proven by inflating what is built on it.
std::optional<std::uint64_t> raw_deflate_data_end_bit(std::span<const std::uint8_t> stream);

// `stream`, whose data ends at bit `data_end_bit` (as found above), with
// `more` deflated at zlib's `level` (0 to 9) as new blocks after its data
// and closed in the same way again, so that more can be added later. The
// stored bits before `data_end_bit` are kept byte for byte: adding to a
// stream costs what the added bytes cost. More than `kAppendedPieceBytes`
// are deflated in pieces of that size at once, each after the 32 KB before
// it and joined at byte-aligned empty stored blocks (one stream any
// inflater reads whole); the bytes do not depend on the number of threads.
// A compressor failure is MalformedData "deflate: {why}".
inline constexpr std::size_t kAppendedPieceBytes = std::size_t{1} << 20;
RvtResult<std::vector<std::uint8_t>> raw_deflate_appended(std::span<const std::uint8_t> stream,
                                                          std::uint64_t data_end_bit,
                                                          std::span<const std::uint8_t> more,
                                                          int level);

// A raw deflate stream of `data` built from `stored`, a stream of
// `stored_data` whose bytes differ from `data` only in the first `head`
// bytes and from `tail` on: the first `head` bytes (to the next code of the
// stored first block) go into a stored block of their own, the stored first
// block's codes follow them as they were, and the bytes from that block's
// end on are deflated anew at `level`, so that only what follows the first
// block costs its compression. Nothing when `stored` is not laid out so
// (its first block is not of codes, is its last, holds no more than `head`
// bytes or reaches `tail`): the caller deflates `data` whole. A kept code
// that copies from the first `head` bytes copies their new values, so the
// result must be inflated and compared with `data` before it is used.
std::optional<std::vector<std::uint8_t>> raw_deflate_keeping_first_block(
    std::span<const std::uint8_t> stored, std::span<const std::uint8_t> stored_data,
    std::span<const std::uint8_t> data, std::size_t head, std::size_t tail, int level);

struct RawInflateResult {
  std::vector<std::uint8_t> bytes;
  std::uint64_t consumed = 0;  // compressed bytes up to the end of the deflate stream
};

// Inflates the raw deflate stream at the start of `input`. Nothing when the
// data is bad, the stream does not end within `input`, or it inflates to
// more than `cap` bytes (checked before the output grows past it).
// `room_per_byte` is the first room per input byte (see `inflate_raw_whole`).
std::optional<RawInflateResult> raw_inflate(std::span<const std::uint8_t> input, std::uint64_t cap,
                                            std::uint64_t room_per_byte = kFirstRoomPerByte);

}  // namespace quelmar
