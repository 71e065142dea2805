#include "quelmar/container/bch_parity.hpp"

#include <algorithm>
#include <cstring>

#include <fmt/format.h>

#include "quelmar/base/check.hpp"
#include "quelmar/base/endian.hpp"
#include "quelmar/container/bch.hpp"

namespace quelmar {
namespace {

// Bit-field access at any bit offset, up to 56 bits at a time: a 56-bit field
// shifted by at most 7 bits fits one 64-bit word. Near the end of the block
// the word is assembled from the bytes that exist.
constexpr unsigned group_bits = 56;

std::uint64_t load_word(std::span<const std::uint8_t> block, std::size_t byte) {
  if (byte + 8 <= block.size()) return load_u64le(block.data() + byte);
  std::uint64_t w = 0;
  for (std::size_t i = 0; byte + i < block.size(); ++i)
    w |= std::uint64_t{block[byte + i]} << (8 * i);
  return w;
}

void store_word(std::span<std::uint8_t> block, std::size_t byte, std::uint64_t w) {
  if (byte + 8 <= block.size()) {
    store_u64le(block.data() + byte, w);
    return;
  }
  for (std::size_t i = 0; byte + i < block.size(); ++i)
    block[byte + i] = static_cast<std::uint8_t>(w >> (8 * i));
}

std::uint64_t load_bits(std::span<const std::uint8_t> block, std::uint64_t bit, unsigned count) {
  const std::uint64_t mask = (std::uint64_t{1} << count) - 1;
  return (load_word(block, bit >> 3) >> (bit & 7)) & mask;
}

void xor_bits(std::span<std::uint8_t> block, std::uint64_t bit, std::uint64_t value) {
  const std::size_t byte = bit >> 3;
  store_word(block, byte, load_word(block, byte) ^ (value << (bit & 7)));
}

void clear_bits_from(std::span<std::uint8_t> block, std::uint64_t bit) {
  std::size_t byte = bit >> 3;
  if (bit & 7) {
    block[byte] &= static_cast<std::uint8_t>((1u << (bit & 7)) - 1);
    ++byte;
  }
  if (byte < block.size()) std::memset(block.data() + byte, 0, block.size() - byte);
}

// The parity of every row at once. The parity area (R = rows × m bits from
// bit D) is one register: data bit k feeds row k mod rows, whose remainder
// occupies register positions r, r + rows, ..., rotating so that the head
// (the position of the row's highest coefficient) moves on by one bit per
// data bit. Per bit: v = d xor reg[y]; reg[y] = v; reg[z] ^= v, with
// z = y + t × rows (mod R) the position of the x^(m − t) coefficient.
//
// Consecutive data bits use consecutive positions y and z, so a run of up
// to 56 of them is one word operation at y and one at z, provided no run
// touches at y what it changes at z or the reverse: z − y is t × rows and
// R − (z − y) is (m − t) × rows, both at least rows ≥ 65 bits away.
void write_parity(std::span<std::uint8_t> block, const ChecksumBlockGeometry& g) {
  const std::uint64_t m = g.width;
  const std::uint64_t rows = g.rows;
  const std::uint64_t data_bits = g.data_bits;
  const std::uint64_t reg_bits = g.parity_bits();
  QUELMAR_CHECK(rows > group_bits, "a 56-bit run never reaches its own feedback position");
  clear_bits_from(block, data_bits);
  // Start the head so that it is back at position 0 (the highest remainder
  // coefficient of each row lands in the first parity column) once the last
  // data bit has been consumed.
  const std::uint64_t y0 = (m - ((g.cols - m) % m)) % m;
  std::uint64_t y = rows * y0;
  std::uint64_t z = (rows * (y0 + g.tap)) % reg_bits;
  for (std::uint64_t k = 0; k < data_bits;) {
    const std::uint64_t run =
        std::min<std::uint64_t>({group_bits, data_bits - k, reg_bits - y, reg_bits - z});
    const unsigned n = static_cast<unsigned>(run);
    const std::uint64_t d = load_bits(block, k, n);
    const std::uint64_t v = d ^ load_bits(block, data_bits + y, n);
    xor_bits(block, data_bits + y, d);  // reg[y] = d ^ reg[y] = v
    xor_bits(block, data_bits + z, v);
    k += run;
    y += run;
    if (y == reg_bits) y = 0;
    z += run;
    if (z == reg_bits) z = 0;
  }
}

RvtError unsupported_length(std::uint64_t block_len) {
  return RvtError::not_supported(
      fmt::format("unsupported RVT checksum framing for a {}-byte block", block_len));
}

}  // namespace

RvtResult<void> encode_checksum_block_into(std::span<std::uint8_t> block,
                                           std::span<const std::uint8_t> payload,
                                           std::uint64_t padding) {
  const ChecksumBlockGeometry g = checksum_block_geometry(block.size());
  if (!g.encodable) return fail(unsupported_length(block.size()));
  if (padding >= (std::uint64_t{1} << g.padding_bits) || payload.size() > g.capacity ||
      g.capacity - payload.size() != padding)
    return fail(RvtError::malformed("invalid RVT checksum block padding"));
  std::copy(payload.begin(), payload.end(), block.begin());
  std::fill(block.begin() + payload.size(), block.end(), std::uint8_t{0});
  // The count's bits lie after the capacity's whole bytes, so they land on
  // zero bits of padding.
  xor_bits(block, g.padding_count_bit(), padding);
  write_parity(block, g);
  return {};
}

RvtResult<std::vector<std::uint8_t>> encode_checksum_block(std::uint64_t block_len,
                                                           std::span<const std::uint8_t> payload,
                                                           std::uint64_t padding) {
  // Checked before the allocation: the length may come from anywhere.
  if (!checksum_block_geometry(block_len).encodable) return fail(unsupported_length(block_len));
  std::vector<std::uint8_t> block(block_len);
  if (auto done = encode_checksum_block_into(block, payload, padding); !done)
    return fail(done.error());
  return block;
}

RvtResult<void> checksum_block_parity(std::span<std::uint8_t> block) {
  const ChecksumBlockGeometry g = checksum_block_geometry(block.size());
  if (!g.encodable) return fail(unsupported_length(block.size()));
  write_parity(block, g);
  return {};
}

bool verify_checksum_block(std::span<const std::uint8_t> block) {
  const ChecksumBlockGeometry g = checksum_block_geometry(block.size());
  if (!g.encodable) return false;
  const ChecksumBlockInfo info = checksum_block_payload_len(block);
  std::vector<std::uint8_t> expected(block.size());
  if (!encode_checksum_block_into(expected, block.first(info.payload_len), info.padding))
    return false;
  const std::uint64_t code_bits = g.code_bits();
  const std::size_t whole = code_bits / 8;
  if (!std::equal(block.begin(), block.begin() + whole, expected.begin())) return false;
  const unsigned rest = code_bits % 8;
  if (rest == 0) return true;
  const unsigned mask = (1u << rest) - 1;
  return (block[whole] & mask) == (expected[whole] & mask);
}

RvtResult<std::vector<std::uint8_t>> encode_checksum_blocks(std::span<const std::uint8_t> payload) {
  const std::size_t full = payload.size() / checksum_block_payload_bytes;
  const std::size_t tail = payload.size() % checksum_block_payload_bytes;
  std::optional<ChecksumBlockInfo> last;
  if (tail != 0) {
    last = final_checksum_block_layout(tail);
    QUELMAR_CHECK(last.has_value(), "every payload of less than one block has a final block");
  }
  std::vector<std::uint8_t> out(full * checksum_block_bytes + (last ? last->block_len : 0));
  for (std::size_t b = 0; b < full; ++b) {
    auto done = encode_checksum_block_into(
        std::span<std::uint8_t>(out.data() + b * checksum_block_bytes, checksum_block_bytes),
        payload.subspan(b * checksum_block_payload_bytes, checksum_block_payload_bytes), 0);
    if (!done) return fail(done.error());
  }
  if (last) {
    auto done = encode_checksum_block_into(
        std::span<std::uint8_t>(out.data() + full * checksum_block_bytes, last->block_len),
        payload.subspan(full * checksum_block_payload_bytes), last->padding);
    if (!done) return fail(done.error());
  }
  return out;
}

bool stored_final_block_reproduced(std::span<const std::uint8_t> stored_stream) {
  if (stored_stream.empty()) return false;
  const std::size_t start =
      (stored_stream.size() - 1) / checksum_block_bytes * checksum_block_bytes;
  return verify_checksum_block(stored_stream.subspan(start));
}

}  // namespace quelmar
