#pragma once

// CRCFile checksum-block framing. A framed stream is cut into blocks of
// 65,249 bytes (the last one shorter); each block holds its share of the
// payload, a padding count and the parity bits of a cyclic Hamming code laid
// over the block as a bit matrix. Nothing about the framing is stored but
// the block length: the code width, the matrix, the capacity and the
// position of the padding count all follow from it.
//
// This header is the reading side (geometry, the two ways of removing the
// framing, the test whether a file is framed) and the block geometry the
// writing side shares; the parity code itself is in bch_parity.hpp.

#include <cstdint>
#include <optional>
#include <span>
#include <vector>

#include "quelmar/base/limits.hpp"

namespace quelmar {

// Length of every block of a framed stream but the last.
inline constexpr std::uint64_t checksum_block_bytes = 65249;
// Payload of a full block whose padding count is 0.
inline constexpr std::uint64_t checksum_block_payload_bytes = 64896;
// What a full block adds to its payload: padding count, parity and slack.
inline constexpr std::uint64_t checksum_block_overhead_bytes = 353;
// Largest output `check_gzip_member` inflates before it calls a member
// invalid (the file's inflate limit): a hostile stream cannot keep it busy.
inline constexpr std::uint64_t gzip_check_output_bound_bytes = max_inflated_bytes;

// The code and bit matrix of one block, from its length alone.
//
// Bit k of a block is bit k mod 8 of byte k div 8. The first rows × cols bits
// are a matrix stored column by column (row r, column c at bit c × rows + r);
// each row is one codeword of g(x) = x^width + x^(width − tap) + 1. Columns
// 0 to cols − width − 1 are the data bits (payload, padding, then the padding
// count in the last `padding_bits` data bits), the last `width` columns the
// parity. Bits from rows × cols to the end of the block are slack, zero.
struct ChecksumBlockGeometry {
  std::uint64_t block_len = 0;
  unsigned width = 0;         // m: 4, 5, 6, 7, 9 or 11
  unsigned tap = 0;           // t of g(x) = x^m + x^(m − t) + 1
  unsigned padding_bits = 0;  // width of the stored padding count
  std::uint64_t rows = 0;
  std::uint64_t cols = 0;
  // Data bits D = rows × (cols − m); 0 when a block is too short to hold any.
  std::uint64_t data_bits = 0;
  // Payload bytes the block can carry, floor((D − padding_bits) / 8); 0 when
  // the block is too short even for its padding count.
  std::uint64_t capacity = 0;
  // Whether a block of this length can be encoded at all: at most 65,249
  // bytes, and room for at least the padding count.
  bool encodable = false;

  std::uint64_t code_bits() const { return rows * cols; }
  std::uint64_t parity_bits() const { return rows * width; }
  // Offset of the padding count's least significant bit.
  std::uint64_t padding_count_bit() const { return data_bits - padding_bits; }
};

// Geometry of a block of `block_len` bytes; any length is accepted (lengths
// that cannot be encoded come back with `encodable` false).
ChecksumBlockGeometry checksum_block_geometry(std::uint64_t block_len);

// One block of a framed stream.
struct ChecksumBlockInfo {
  std::uint64_t payload_len = 0;  // capacity − padding, 0 when the padding count exceeds it
  std::uint64_t padding = 0;      // the stored padding count
  std::uint64_t block_len = 0;

  friend bool operator==(const ChecksumBlockInfo&, const ChecksumBlockInfo&) = default;
};

// One block of a framed stream as a layout: payload bytes, zero padding,
// stored length.
using BlockLayout = ChecksumBlockInfo;

// Describes one block of any length; never fails. A damaged padding count
// gives a short or empty payload, never one past the block.
ChecksumBlockInfo checksum_block_payload_len(std::span<const std::uint8_t> block);

// The block length and padding count a writer gives the last block of a
// stream whose last block carries `payload_len` bytes (1 to 64,896; 0 gives
// the smallest block there is). Nothing for more than 64,896 bytes.
//
// The rule is Revit's own, as its files show it: take the narrowest code
// whose blocks can carry the payload (width 4 up to 105 bytes, 5 up to 256,
// 6 up to 548, 7 up to 1,244, 9 up to 5,081, 11 beyond), then the shortest
// block of that code whose capacity is at least the payload; the difference
// is the padding count, which always fits its field. Only block lengths that
// are exactly the bytes of their matrix (ceil(rows × cols / 8)) are used,
// and width-4 blocks stay at 77 rows or fewer (145 bytes), the largest Revit
// has been seen to write.
std::optional<ChecksumBlockInfo> final_checksum_block_layout(std::uint64_t payload_len);

// The exact payload of a framed stream and its blocks in order.
struct ChecksumBlockSplit {
  std::vector<std::uint8_t> payload;
  std::vector<ChecksumBlockInfo> blocks;
};

// Exact removal: every block's own payload, by its padding count.
ChecksumBlockSplit split_checksum_blocks(std::span<const std::uint8_t> bytes);
// One step of it: the block's payload and layout added to `split`, for a
// stream read a block at a time (never copied whole before it is split).
void append_checksum_block(std::span<const std::uint8_t> block, ChecksumBlockSplit& split);
// The same within the caller's vector: each block's payload is moved down
// behind the payloads before it and the vector is cut to their total.
ChecksumBlockSplit split_checksum_blocks_in_place(std::vector<std::uint8_t> bytes);

// Whether the blocks of `bytes`, split as `split_checksum_blocks` splits
// them, carry exactly `payload`; compared in place, without a copy.
bool checksum_blocks_carry(std::span<const std::uint8_t> bytes,
                           std::span<const std::uint8_t> payload);

// Quick removal: the first 64,896 bytes of every full block; a final shorter
// block is kept whole, padding count and parity included (the gzip inflaters
// stop at the end of the compressed data anyway). Input shorter than one
// block is returned as it is.
std::vector<std::uint8_t> strip_crc_blocks(std::span<const std::uint8_t> bytes);
// The same within the caller's vector, which holds a partition's whole
// stream: no second copy of it is made.
std::vector<std::uint8_t> strip_crc_blocks_in_place(std::vector<std::uint8_t> bytes);

enum class GzipMemberCheck : std::uint8_t { NoMember, Invalid, Valid };

// Whether the first gzip member in `bytes` (at the first 1F 8B 08, with a
// plain 10-byte header) inflates and matches its trailer's CRC-32 and size.
// A member that would inflate to more than `max_inflated_bytes` is Invalid.
// Nothing inflated is kept: only its checksum and length are.
GzipMemberCheck check_gzip_member(std::span<const std::uint8_t> bytes,
                                  std::uint64_t max_inflated_bytes = gzip_check_output_bound_bytes);

// The check, and a valid member's output when the one-call inflater made
// it (a member only zlib's steps took keeps nothing), made in the room a
// schema stream's reader gives it: `first_room` and `room_per_byte` as
// `inflate_raw_whole` takes them.
struct CheckedGzipMember {
  GzipMemberCheck check = GzipMemberCheck::NoMember;
  std::size_t at = 0;  // of its signature
  std::optional<std::vector<std::uint8_t>> inflated;
};
CheckedGzipMember check_gzip_member_keeping(
    std::span<const std::uint8_t> bytes, std::uint64_t first_room, std::uint64_t room_per_byte,
    std::uint64_t max_inflated_bytes = gzip_check_output_bound_bytes);

// Whether a raw stream (the file's "Formats/Latest") is stored in checksum
// blocks: it is not a valid gzip member as it is, but is one once the
// framing is removed. Raw framed data still inflates (to wrong bytes), so
// only the trailer check tells. A stream shorter than one full block is
// judged not framed (every real "Formats/Latest" is longer).
bool detect_crc_framing(std::span<const std::uint8_t> raw);

// The same judgment, with the valid member it was judged by (in the stream
// as stored when not framed, with the blocks quickly removed when framed)
// kept as `check_gzip_member_keeping` keeps it: the schema stream's reader
// takes it instead of inflating the payload once more.
struct CrcFramingJudgment {
  bool framed = false;
  CheckedGzipMember member;
};
CrcFramingJudgment judge_crc_framing(std::span<const std::uint8_t> raw, std::uint64_t first_room,
                                     std::uint64_t room_per_byte);

}  // namespace quelmar
