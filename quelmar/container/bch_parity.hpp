#pragma once

// The parity code of CRCFile checksum blocks (layout in bch.hpp). Readers
// only skip the parity; the write-back engine rebuilds every block of a
// stream it changes and must produce the bytes Revit expects, so the code is
// reproduced exactly: each row of a block's bit matrix is a codeword of the
// cyclic Hamming code of g(x) = x^m + x^(m − t) + 1 (shortened to `cols`
// bits), its message in columns 0 to cols − m − 1 from the highest power
// down, and its last m columns the remainder of u(x) · x^m mod g(x).

#include <cstdint>
#include <span>
#include <vector>

#include "quelmar/base/error.hpp"

namespace quelmar {

// A block of exactly `block_len` bytes holding `payload` and the padding
// count `padding`: the payload, zero padding, the count, the parity, zero
// slack. Fails with MalformedData "unsupported RVT checksum framing for a
// {}-byte block" when no block of that length can be encoded, or "invalid RVT
// checksum block padding" unless the payload plus the padding fill the
// block's capacity exactly and the count fits its field.
RvtResult<std::vector<std::uint8_t>> encode_checksum_block(std::uint64_t block_len,
                                                           std::span<const std::uint8_t> payload,
                                                           std::uint64_t padding);

// The same into `block` (its size is the block length), for writers that
// encode many blocks without allocating. `block` is untouched on failure.
RvtResult<void> encode_checksum_block_into(std::span<std::uint8_t> block,
                                           std::span<const std::uint8_t> payload,
                                           std::uint64_t padding);

// Rewrites the parity of a block whose data bits are in place: clears every
// bit from the first parity bit to the end of the block, then writes the
// parity. Works a word at a time directly in the block and allocates
// nothing. Fails (leaving the block as it was) only for a length that cannot
// be encoded.
RvtResult<void> checksum_block_parity(std::span<std::uint8_t> block);

// Whether a block's padding, padding count and parity are exactly what
// encoding its own payload gives; slack bits are not compared. Never fails:
// a block that cannot be encoded is simply not valid.
bool verify_checksum_block(std::span<const std::uint8_t> block);

// A whole framed stream holding `payload`: full blocks of 64,896 payload
// bytes, then, for what remains, the final block `final_checksum_block_layout`
// chooses. No payload gives no blocks.
RvtResult<std::vector<std::uint8_t>> encode_checksum_blocks(std::span<const std::uint8_t> payload);

// Whether the block encoder, given the stored final block's own payload,
// writes the stored block again (slack bits aside).
bool stored_final_block_reproduced(std::span<const std::uint8_t> stored_stream);

}  // namespace quelmar
