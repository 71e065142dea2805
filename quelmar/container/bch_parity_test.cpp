/*
 * Checks the word-at-a-time block encoder against two slower models that share only the geometry
 * with it: a shift register run bit by bit, and division of each matrix row by the generator
 * polynomial. Blocks are built by the encoder, compared bit for bit with the register model, then
 * damaged or rewritten to test verification and in-place parity. The last test frames whole
 * payloads and splits them again. Random lengths and paddings come from generators with constant
 * seeds, so a failing case comes back on the next run.
 */
#include "quelmar/container/bch_parity.hpp"

#include <random>

#include <gtest/gtest.h>

#include "quelmar/container/bch.hpp"
#include "quelmar/container/bch_test_support.hpp"

namespace quelmar {
namespace {

using testing::random_bytes;

// Bits count from the least significant end of each byte: bit 10 is bit 2 of byte 1.
unsigned bit_of(std::span<const std::uint8_t> b, std::uint64_t k) {
  return (b[k / 8] >> (k % 8)) & 1u;
}
// Flipping twice restores the bit, which the damage tests use as their undo; on a bit known to be
// 0 it serves as a set.
void flip(std::span<std::uint8_t> b, std::uint64_t k) {
  b[k / 8] ^= static_cast<std::uint8_t>(1u << (k % 8));
}

// The parity as the register procedure defines it, one bit and one register
// byte at a time, over a block whose data bits are in place.
std::vector<std::uint8_t> reference_parity(std::span<const std::uint8_t> block) {
  const ChecksumBlockGeometry g = checksum_block_geometry(block.size());
  const std::uint64_t m = g.width, rows = g.rows, reg_bits = rows * m;
  std::vector<std::uint8_t> reg(reg_bits, 0);
  // The head starts where it will be back at position 0 after the last data bit, so the register
  // can be read out as the parity in order. For 65,249 bytes, 2036 mod 11 is 1, so `y0` is 10 and
  // `y` starts at 2550; 2550 + 519,180 is exactly 186 turns of 2805.
  const std::uint64_t y0 = (m - ((g.cols - m) % m)) % m;
  std::uint64_t y = rows * y0, z = rows * (y0 + g.tap);
  for (std::uint64_t k = 0; k < g.data_bits; ++k) {
    // The feedback position can start past the end of the register: for the full block 255 × (10 +
    // 9) = 4845, which comes down to 2040.
    z %= reg_bits;
    // The head holds the highest remainder coefficient of row k mod rows; added to the data bit,
    // it says whether the generator is subtracted in this step.
    const std::uint8_t v = static_cast<std::uint8_t>(bit_of(block, k) ^ reg[y]);
    // Nothing is shifted: once the head has moved on, the slot it leaves is the row's lowest
    // coefficient, so storing `v` here adds the generator's constant term. The flip at `z`, `tap`
    // columns ahead, adds its middle term.
    reg[y] = v;
    if (v) reg[z] ^= 1;
    ++z;
    if (++y == reg_bits) y = 0;
  }
  return reg;
}

// A whole block by the definition: payload, zero padding, the count, then
// the reference parity.
std::vector<std::uint8_t> reference_block(std::uint64_t len, std::span<const std::uint8_t> payload,
                                          std::uint64_t padding) {
  const ChecksumBlockGeometry g = checksum_block_geometry(len);
  std::vector<std::uint8_t> block(len, 0);
  std::copy(payload.begin(), payload.end(), block.begin());
  // The count goes in least significant bit first, on bits still zero because they lie behind the
  // capacity's whole bytes. It has to be there before the parity is computed, since it belongs to
  // the data bits.
  for (unsigned i = 0; i < g.padding_bits; ++i)
    if ((padding >> i) & 1) flip(block, g.padding_count_bit() + i);
  const auto reg = reference_parity(block);
  for (std::uint64_t j = 0; j < reg.size(); ++j)
    if (reg[j]) flip(block, g.data_bits + j);
  return block;
}

// Row r of a block as a polynomial over GF(2), column 0 the highest power,
// reduced modulo g(x): 0 for every row of a valid block.
std::uint32_t row_remainder(std::span<const std::uint8_t> block, std::uint64_t r) {
  const ChecksumBlockGeometry g = checksum_block_geometry(block.size());
  // For width 11 and tap 9 this is 2048 + 4 + 1, the polynomial x^11 + x^2 + 1.
  const std::uint32_t gen = (1u << g.width) | (1u << (g.width - g.tap)) | 1u;
  std::uint32_t rem = 0;
  for (std::uint64_t c = 0; c < g.cols; ++c) {
    // The remainder stays below 2^width after every column, so one shift can raise at most bit
    // `width` and a single subtraction brings it back.
    rem = (rem << 1) | bit_of(block, c * g.rows + r);
    if (rem >> g.width) rem ^= gen;
  }
  return rem;
}

std::vector<std::uint8_t> encode(std::uint64_t len, std::span<const std::uint8_t> payload,
                                 std::uint64_t padding) {
  // A refusal is recorded as a failure without stopping the test, and the caller gets an empty
  // vector.
  auto block = encode_checksum_block(len, payload, padding);
  EXPECT_TRUE(block.has_value()) << len << ": " << (block ? "" : block.error().text());
  return block.value_or(std::vector<std::uint8_t>{});
}

TEST(EncodeChecksumBlock, FullBlockLayout) {
  const auto payload = random_bytes(64896, 11);
  const auto block = encode(65249, payload, 0);
  ASSERT_EQ(block.size(), 65249u);
  EXPECT_TRUE(std::equal(payload.begin(), payload.end(), block.begin()));
  // The payload ends at bit 64,896 × 8 = 519,168 and the data bits at 255 × 2036 = 519,180; the 12
  // bits between hold a count of 0 and spare zeros.
  for (std::uint64_t k = 519168; k < 519180; ++k) EXPECT_EQ(bit_of(block, k), 0u) << k;
  // The 2805 parity bits end at bit 521,985, which leaves 7 slack bits in the 521,992 of the
  // block.
  for (std::uint64_t k = 519180 + 2805; k < 65249 * 8; ++k) EXPECT_EQ(bit_of(block, k), 0u) << k;
  EXPECT_EQ(block, reference_block(65249, payload, 0));
  for (std::uint64_t r = 0; r < 255; r += 17) EXPECT_EQ(row_remainder(block, r), 0u) << r;
  EXPECT_TRUE(verify_checksum_block(block));
}

TEST(EncodeChecksumBlock, ZeroDataGivesZeroParity) {
  for (std::uint64_t len : {41u, 82u, 260u, 447u, 1056u, 1560u, 6736u, 65249u}) {
    const ChecksumBlockGeometry g = checksum_block_geometry(len);
    // The code is linear, so all-zero data must give all-zero parity; the padding of 0 keeps the
    // count from adding a set bit.
    const std::vector<std::uint8_t> zeros(g.capacity, 0);
    const auto block = encode(len, zeros, 0);
    EXPECT_TRUE(std::all_of(block.begin(), block.end(), [](std::uint8_t b) { return b == 0; }))
        << len;
  }
}

TEST(EncodeChecksumBlock, OneByteShortNeedsPaddingOne) {
  for (std::uint64_t len : {82u, 1056u, 65249u}) {
    const ChecksumBlockGeometry g = checksum_block_geometry(len);
    auto payload = random_bytes(g.capacity - 1, 12);
    const auto block = encode(len, payload, 1);
    EXPECT_EQ(block[g.capacity - 1], 0) << len;
    EXPECT_EQ(checksum_block_payload_len(block), (ChecksumBlockInfo{g.capacity - 1, 1, len}));
    EXPECT_TRUE(verify_checksum_block(block));
  }
}

TEST(EncodeChecksumBlock, RefusesWhatCannotBeEncoded) {
  struct Case {
    std::uint64_t len;
    std::size_t payload;
    std::uint64_t padding;
    const char* message;
  };
  // The first row fills the capacity exactly, 64,384 + 512, so only the width of the count can
  // refuse it; the next three have a sum or a payload that does not fit. The unsupported lengths
  // are refused before payload and padding are looked at.
  const Case cases[] = {
      {65249, 64896 - 512, 512, "invalid RVT checksum block padding"},
      {65249, 64896, 1, "invalid RVT checksum block padding"},
      {65249, 64896 - 2, 1, "invalid RVT checksum block padding"},
      {65249, 64897, 0, "invalid RVT checksum block padding"},
      {82, 48 - 16, 16, "invalid RVT checksum block padding"},  // 4-bit count
      {1056, 974 - 32, 32, "invalid RVT checksum block padding"},
      {65250, 64896, 0, "unsupported RVT checksum framing for a 65250-byte block"},
      {100000, 0, 0, "unsupported RVT checksum framing for a 100000-byte block"},
      {40, 0, 0, "unsupported RVT checksum framing for a 40-byte block"},
      {1, 0, 0, "unsupported RVT checksum framing for a 1-byte block"},
      {0, 0, 0, "unsupported RVT checksum framing for a 0-byte block"},
  };
  const auto bytes = random_bytes(70000, 13);
  for (const Case& c : cases) {
    const auto got = encode_checksum_block(
        c.len, std::span<const std::uint8_t>(bytes).first(c.payload), c.padding);
    ASSERT_FALSE(got.has_value()) << c.len;
    EXPECT_EQ(got.error().kind(), RvtErrorKind::MalformedData);
    EXPECT_EQ(got.error().text(), c.message);
  }
  // Lengths between the ranges of the three wide codes are real final blocks.
  for (std::uint64_t len : {1160u, 4664u, 6735u}) {
    const ChecksumBlockGeometry g = checksum_block_geometry(len);
    EXPECT_TRUE(verify_checksum_block(encode(len, random_bytes(g.capacity, 14), 0))) << len;
  }
  // A refused encode into a buffer leaves it alone.
  std::vector<std::uint8_t> block(1056, 0x5A);
  // The 70,000 bytes exceed the capacity of 974, and the encoder has to notice before its first
  // write.
  EXPECT_FALSE(encode_checksum_block_into(block, bytes, 0).has_value());
  EXPECT_TRUE(std::all_of(block.begin(), block.end(), [](std::uint8_t b) { return b == 0x5A; }));
  std::vector<std::uint8_t> tiny(20, 0x5A);
  EXPECT_FALSE(checksum_block_parity(tiny).has_value());
  EXPECT_FALSE(verify_checksum_block(tiny));
}

TEST(EncodeChecksumBlock, ShortenedRowsAreCodewords) {
  // 10742 bytes: 65 rows of 1322 bits, 1311 message bits and 11 parity bits.
  const auto block = encode(10742, random_bytes(10650, 15), 0);
  const ChecksumBlockGeometry g = checksum_block_geometry(10742);
  ASSERT_EQ(g.rows, 65u);
  ASSERT_EQ(g.cols - g.width, 1311u);
  // The leading columns a shortened row lacks would be zeros, which add nothing to a remainder, so
  // the same division works for 1322 columns as for 2047.
  for (std::uint64_t r = 0; r < g.rows; ++r) EXPECT_EQ(row_remainder(block, r), 0u) << r;
}

TEST(EncodeChecksumBlock, SingleRowRemainder) {
  // Width 7, u(x) = 1 in row 0: the parity columns read x^7 mod g(x) = x + 1.
  const ChecksumBlockGeometry g = checksum_block_geometry(1056);
  ASSERT_EQ(g.width, 7u);
  std::vector<std::uint8_t> payload(g.capacity, 0);
  // The last message column is the power x^0, so multiplying by x^7 leaves x^7 itself to be
  // reduced.
  const std::uint64_t bit = (g.cols - g.width - 1) * g.rows;  // row 0, last message column
  payload[bit / 8] = static_cast<std::uint8_t>(1u << (bit % 8));
  const auto block = encode(1056, payload, 0);
  std::string row0;
  for (std::uint64_t c = g.cols - g.width; c < g.cols; ++c)
    row0 += bit_of(block, c * g.rows) ? '1' : '0';
  EXPECT_EQ(row0, "0000011");
  // A bit's row is its index modulo `rows`, so this skips row 0 and shows that one row's data does
  // not leak into another's parity.
  for (std::uint64_t k = g.data_bits; k < g.code_bits(); ++k)
    if (k % g.rows != 0) {
      ASSERT_EQ(bit_of(block, k), 0u) << k;
    }
}

TEST(EncodeChecksumBlock, WordParallelParityMatchesTheRegisterProcedure) {
  std::mt19937 rng(16);
  std::vector<std::uint64_t> lengths = {
      41,   42,   82,   121,  122,  145,  149,  150,   151,   155,   307,  308,  309,
      447,  607,  612,  613,  618,  1056, 1159, 1160,  1318,  1341,  1342, 1365, 1560,
      4663, 4664, 5174, 5175, 5176, 6735, 6736, 10742, 52455, 65248, 65249};
  for (int i = 0; i < 60; ++i) lengths.push_back(41 + rng() % 8000);
  for (int i = 0; i < 4; ++i) lengths.push_back(8000 + rng() % (65249 - 8000));
  for (std::uint64_t len : lengths) {
    const ChecksumBlockGeometry g = checksum_block_geometry(len);
    ASSERT_TRUE(g.encodable) << len;
    // The modulus keeps the count both within its field and no larger than the capacity, so the
    // payload size below cannot wrap.
    const std::uint64_t padding =
        rng() % std::min<std::uint64_t>(g.capacity + 1, 1u << g.padding_bits);
    const auto payload = random_bytes(g.capacity - padding, static_cast<std::uint32_t>(len));
    const auto block = encode(len, payload, padding);
    ASSERT_EQ(block, reference_block(len, payload, padding)) << len;
    ASSERT_TRUE(verify_checksum_block(block)) << len;

    // In place: garbage after the data bits is cleared, the parity rewritten.
    auto again = block;
    // Every third bit from the first parity bit to the end of the block is flipped, slack
    // included, so parity merely added to the old bits would not compare equal.
    for (std::uint64_t k = g.data_bits; k < 8 * len; k += 3) flip(again, k);
    ASSERT_TRUE(checksum_block_parity(again).has_value());
    ASSERT_EQ(again, block) << len;
  }
}

// The block lengths the writer gives final blocks, with a random payload and
// the padding the layout chooses: the parity is the register procedure's and
// verifies. Every length of the narrow codes and every fifth of the widest
// (all of them pass, but the reference is slow under the sanitizers).
TEST(EncodeChecksumBlock, FinalBlockLengthsMatchTheRegisterProcedure) {
  std::vector<ChecksumBlockInfo> layouts;
  for (std::uint64_t n = 0; n <= checksum_block_payload_bytes; ++n) {
    const auto layout = final_checksum_block_layout(n);
    ASSERT_TRUE(layout.has_value()) << n;
    // Neighbouring sizes that share a block length leave one entry, that of the smallest payload
    // and so of the largest padding for that length.
    if (layouts.empty() || layouts.back().block_len != layout->block_len) layouts.push_back(*layout);
  }
  const auto data = random_bytes(checksum_block_payload_bytes, 19);
  std::size_t checked = 0;
  std::size_t wide = 0;
  for (const ChecksumBlockInfo& layout : layouts) {
    // `wide` counts only width-11 layouts, because the right side is not evaluated for the others;
    // the first of them is kept.
    if (checksum_block_geometry(layout.block_len).width == 11 && wide++ % 5 != 0) continue;
    const auto payload = std::span<const std::uint8_t>(data).first(layout.payload_len);
    const auto block = encode(layout.block_len, payload, layout.padding);
    ASSERT_EQ(block, reference_block(layout.block_len, payload, layout.padding)) << layout.block_len;
    ASSERT_TRUE(verify_checksum_block(block)) << layout.block_len;
    ++checked;
  }
  EXPECT_GT(checked, 100u);
}

TEST(VerifyChecksumBlock, AnyCodeBitFlipFailsAndSlackFlipsDoNot) {
  std::mt19937 rng(17);
  for (std::uint64_t len : {82u, 171u, 447u, 1056u, 2000u, 10742u, 65249u}) {
    const ChecksumBlockGeometry g = checksum_block_geometry(len);
    const std::uint64_t padding = 3;
    auto block = encode(len, random_bytes(g.capacity - padding, 17), padding);
    ASSERT_TRUE(verify_checksum_block(block));
    // Every code bit of the short blocks; of the long ones the padding count,
    // the ends of the padding and of the parity, and a sample of the rest.
    std::vector<std::uint64_t> bits;
    if (len <= 1100) {
      for (std::uint64_t k = 0; k < g.code_bits(); ++k) bits.push_back(k);
    } else {
      const std::uint64_t padding_at = 8 * (g.capacity - padding);
      for (std::uint64_t k = padding_at; k < g.data_bits + 64; ++k) bits.push_back(k);
      for (std::uint64_t k = g.code_bits() - 64; k < g.code_bits(); ++k) bits.push_back(k);
      for (int i = 0; i < 300; ++i) bits.push_back(rng() % g.code_bits());
    }
    // Each bit is put back before the next, so every failure comes from one flip. Changing the
    // count from 3 to 2 makes a zero padding byte pass as payload, and the re-encoded data
    // matches; only the parity gives it away.
    for (std::uint64_t k : bits) {
      flip(block, k);
      ASSERT_FALSE(verify_checksum_block(block)) << len << " bit " << k;
      flip(block, k);
    }
    // Slack starts behind the last parity bit, and the verifier masks it out of the last code
    // byte.
    for (std::uint64_t k = g.code_bits(); k < 8 * len; ++k) {
      flip(block, k);
      ASSERT_TRUE(verify_checksum_block(block)) << len << " slack bit " << k;
    }
  }
}

TEST(EncodeChecksumBlocks, RoundTripsEveryPayloadSize) {
  std::vector<std::size_t> sizes;
  for (std::size_t n = 0; n <= 3000; ++n) sizes.push_back(n);
  for (std::size_t n = 3001; n < 64896; n += 613) sizes.push_back(n);
  for (std::size_t n : {64387u, 64388u, 64895u, 64896u, 64897u, 2 * 64896u - 1, 2 * 64896u,
                        2 * 64896u + 1, 3 * 64896u + 5000})
    sizes.push_back(n);
  const auto data = random_bytes(4 * 64896, 18);
  for (std::size_t n : sizes) {
    const auto payload = std::span<const std::uint8_t>(data).first(n);
    const auto framed = encode_checksum_blocks(payload);
    ASSERT_TRUE(framed.has_value()) << n;
    const auto split = split_checksum_blocks(*framed);
    ASSERT_TRUE(
        std::equal(split.payload.begin(), split.payload.end(), payload.begin(), payload.end()))
        << n;
    std::size_t at = 0;
    for (const ChecksumBlockInfo& info : split.blocks) {
      ASSERT_TRUE(
          verify_checksum_block(std::span<const std::uint8_t>(*framed).subspan(at, info.block_len)))
          << n << " block at " << at;
      at += info.block_len;
    }
    // The block lengths must add up to the whole stream, with no bytes left behind the last block.
    ASSERT_EQ(at, framed->size());
    // A remainder adds one final block: 3 × 64,896 + 5000 bytes make 4 blocks. Exact multiples, 0
    // among them, have no such block and are left out here.
    if (n % 64896 != 0) {
      ASSERT_EQ(split.blocks.size(), n / 64896 + 1) << n;
    }
  }
  EXPECT_TRUE(encode_checksum_blocks({})->empty());
}

}  // namespace
}  // namespace quelmar
