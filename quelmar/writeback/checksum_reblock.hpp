#pragma once

// Framing a rebuilt stream payload in checksum blocks again. The layout of
// the stored stream is kept whenever the final block's padding can absorb a
// change of length, so block boundaries stay where Revit put them; blocks
// whose layout and payload bytes did not change are left exactly as stored
// and are not encoded at all, and every block that is written is read back
// before the stream is accepted.
//
// Final blocks use the six code widths Revit writes (see
// `final_checksum_block_layout`), with which every payload length has a
// block: no edit can fail because of the size it leaves a stream at.

#include <cstdint>
#include <span>
#include <vector>

#include "quelmar/base/error.hpp"
#include "quelmar/base/uninit_bytes.hpp"
#include "quelmar/container/bch.hpp"
#include "quelmar/container/bch_parity.hpp"

namespace quelmar {

// From this many blocks to encode on, the blocks are encoded on the pool.
inline constexpr std::size_t kParallelBlockJobs = 16;

// The layout for a new payload of `payload_len` bytes (see the header note).
// MalformedData "empty stream" for no payload, "block padding out of range"
// when a kept stored entry cannot be encoded as it stands.
RvtResult<std::vector<BlockLayout>> reblock_payload(std::span<const BlockLayout> source,
                                                    std::uint64_t payload_len);

// Leading blocks equal in both layouts whose payload lies wholly within the
// first `unchanged_prefix` payload bytes.
std::size_t count_unchanged_leading_blocks(std::span<const BlockLayout> source,
                                           std::span<const BlockLayout> fresh,
                                           std::uint64_t unchanged_prefix);

// Refuses to mix our blocks into a stream whose stored final block our
// encoder does not reproduce (a framing variant we do not know), and any
// new final block length that cannot be encoded.
RvtResult<void> check_final_block_framing(std::span<const BlockLayout> source,
                                          std::span<const BlockLayout> fresh,
                                          bool stored_final_reproduced);

// The new stream bytes for `payload`, built in `stored` (the stored stream,
// whose layout is `source`; empty with an empty `source` for a new stream).
// `unchanged_prefix` is how many leading payload bytes the caller knows to be
// unchanged: a block inside it that nevertheless differs is an error.
// MalformedData "re-blocked stream does not read back" when a written block
// does not split back to its payload, and the framing texts above.
RvtResult<std::vector<std::uint8_t>> reblock_stream(std::vector<std::uint8_t> stored,
                                                    std::span<const BlockLayout> source,
                                                    std::span<const std::uint8_t> payload,
                                                    std::uint64_t unchanged_prefix);

// The blocks of `layout` from `first_block` on, encoded from `payload` (the
// payload the layout carries from block `payload_block` on) and each read
// back; the stored bytes a large stream gets from its first changed block
// on. The same read-back error as `reblock_stream`.
RvtResult<UninitBytes> encode_blocks_from(std::span<const BlockLayout> layout,
                                          std::span<const std::uint8_t> payload,
                                          std::size_t payload_block, std::size_t first_block);

// The same blocks encoded straight into `out`: the bytes they occupy, in
// order and end to end (an in-place patch's sectors of the stream from the
// first written block on), so that no buffer of the whole tail is filled and
// copied. A block that straddles two spans is encoded aside and copied in.
// With `read_back`, each block is read back as `encode_blocks_from` does;
// without it, the caller proves the written bytes itself.
RvtResult<void> encode_blocks_into(std::span<const BlockLayout> layout,
                                   std::span<const std::uint8_t> payload, std::size_t payload_block,
                                   std::size_t first_block,
                                   std::span<const std::span<std::uint8_t>> out, bool read_back);

RvtResult<std::vector<std::uint8_t>> reblock_stream_from_slice(
    std::span<const std::uint8_t> stored, std::span<const BlockLayout> source,
    std::span<const std::uint8_t> payload, std::uint64_t unchanged_prefix);

}  // namespace quelmar
