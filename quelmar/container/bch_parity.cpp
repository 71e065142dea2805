#include "quelmar/container/bch_parity.hpp"

#include <algorithm>
#include <cstring>

#include <fmt/format.h>

#include "quelmar/base/check.hpp"
#include "quelmar/base/endian.hpp"
#include "quelmar/container/bch.hpp"

namespace quelmar {
namespace {

// Word access at any byte offset; near the end of the block the word is
// assembled from the bytes that exist.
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

// Adds a field of at most 57 bits at any bit offset.
void xor_bits(std::span<std::uint8_t> block, std::uint64_t bit, std::uint64_t value) {
  const std::size_t byte = bit >> 3;
  store_word(block, byte, load_word(block, byte) ^ (value << (bit & 7)));
}

// The parity of every row at once, as one recurrence over the data bits.
//
// Think of the parity area (R = rows × m bits from bit D) as a register whose
// head moves on by one bit per data bit: data bit k feeds row k mod rows,
// whose remainder occupies register positions r, r + rows, ..., and the
// x^(m − t) feedback lands T = t × rows positions ahead of the head. Call v_k
// the value the head holds once data bit k is in. What the head finds there
// was written R steps earlier and fed back T steps earlier, so
//
//   v_k = d_k ^ v_(k − R) ^ v_(k − T)      (v_j = 0 outside 0 ≤ j < D),
//
// and once the last data bit is in (the head started so that it ends at
// position 0, the highest remainder coefficient of each row in the first
// parity column) parity bit p is v_(D + p − R) ^ v_(D + p − T): the same
// recurrence read on past the data with no data. Both lags are at least
// rows ≥ 65 bits, so the 64 values of a word depend only on words before it:
// the block is walked word by word, each word of v is its data word and two
// shifted words of the v before it. The data bits are only read; the words
// from the last data bit on are written whole.

// A lag of L bits as whole words and a shift: the 64 values from bit 64 i − L
// are word i − words shifted down by `shift`, filled from the word above.
struct BitLag {
  std::size_t words;
  unsigned shift;
};

constexpr BitLag bit_lag(std::uint64_t lag) {
  const std::uint64_t words = (lag + 63) / 64;
  return {static_cast<std::size_t>(words), static_cast<unsigned>(64 * words - lag)};
}

// v[j − words] and v[j − words + 1] joined; (high << 1) << (63 − shift) is
// high << (64 − shift) with a shift of 0 giving 0.
inline std::uint64_t lagged_word(const std::uint64_t* v, std::size_t j, BitLag lag) {
  return (v[j - lag.words] >> lag.shift) | ((v[j - lag.words + 1] << 1) << (63 - lag.shift));
}

// Bits 0 to n − 1 of a word (n may be 0 or at least 64).
std::uint64_t low_bits(std::uint64_t n) {
  if (n >= 64) return ~std::uint64_t{0};
  return (std::uint64_t{1} << n) - 1;
}

// v is kept in a window of words on the stack: the last `window_keep` words
// (more than the longest lag, R ≤ 11 × 255 bits) and room for the next run,
// moved down when the run is done.
constexpr std::size_t window_words = 1024;
constexpr std::size_t window_keep = 64;

// `run` words of v from window[window_keep] on, from the data words at `d`.
// Each word depends only on words at least rows ≥ 65 bits back, so the
// compiler computes as many words at once as the vector registers hold.
[[gnu::always_inline]] inline void recur_words(std::uint64_t* __restrict v,
                                               const std::uint8_t* __restrict d, std::size_t run,
                                               BitLag written, BitLag fed_back) {
  for (std::size_t j = window_keep; j < window_keep + run; ++j)
    v[j] = load_u64le(d + 8 * (j - window_keep)) ^ lagged_word(v, j, written) ^
           lagged_word(v, j, fed_back);
}

// The full block (255 rows of x^11 + x^2 + 1): almost every block written.
constexpr std::uint64_t full_block_reg_bits = 255 * 11;
constexpr std::uint64_t full_block_feed_bits = 255 * 9;

// The full block's words with its lags as constants, in 128-bit vectors
// (every x86-64 processor) or, where the processor has them, 256-bit ones:
// about half the instructions for the parity of a changed stream's blocks.
void recur_full_block_words(std::uint64_t* v, const std::uint8_t* d, std::size_t run) {
  recur_words(v, d, run, bit_lag(full_block_reg_bits), bit_lag(full_block_feed_bits));
}
#if defined(__x86_64__)
[[gnu::target("avx2")]] void recur_full_block_words_avx2(std::uint64_t* v, const std::uint8_t* d,
                                                         std::size_t run) {
  recur_words(v, d, run, bit_lag(full_block_reg_bits), bit_lag(full_block_feed_bits));
}
#endif

using RecurWords = void (*)(std::uint64_t*, const std::uint8_t*, std::size_t);

RecurWords full_block_recurrence() {
#if defined(__x86_64__)
  static const RecurWords chosen =
      __builtin_cpu_supports("avx2") ? recur_full_block_words_avx2 : recur_full_block_words;
  return chosen;
#else
  return recur_full_block_words;
#endif
}

// The recurrence with lags given at compile time (FixedReg, FixedFeed; the
// full block, where the compiler turns the shifts into constants and works
// several words at once) or taken from the geometry (0).
template <std::uint64_t FixedReg = 0, std::uint64_t FixedFeed = 0>
void write_parity_with(std::span<std::uint8_t> block, const ChecksumBlockGeometry& g) {
  const std::uint64_t data_bits = g.data_bits;
  const std::uint64_t code_bits = g.code_bits();
  const std::uint64_t reg_bits = FixedReg != 0 ? FixedReg : g.parity_bits();
  const std::uint64_t feed_bits = FixedFeed != 0 ? FixedFeed : std::uint64_t{g.tap} * g.rows;
  QUELMAR_CHECK(g.rows > 64, "64 values of the recurrence never depend on one another");
  QUELMAR_CHECK(reg_bits + 64 <= window_keep * 64, "the window keeps the register and a word");
  QUELMAR_CHECK(feed_bits < reg_bits, "the feedback lies within the register");
  const BitLag written = bit_lag(reg_bits);
  const BitLag fed_back = bit_lag(feed_bits);
  std::uint64_t window[window_words] = {};
  const std::uint8_t* in = block.data();
  const std::size_t full_words = data_bits / 64;
  constexpr bool full_block =
      FixedReg == full_block_reg_bits && FixedFeed == full_block_feed_bits;
  const RecurWords full_block_words = full_block ? full_block_recurrence() : nullptr;
  std::size_t base = 0;  // the word of v at window[window_keep]
  for (;;) {
    const std::size_t run = std::min(full_words - base, window_words - window_keep);
    const std::uint8_t* d = in + 8 * base;
    if constexpr (full_block)
      full_block_words(window, d, run);
    else
      recur_words(window, d, run, written, fed_back);
    std::memmove(window, window + run, window_keep * sizeof(std::uint64_t));
    base += run;
    if (base == full_words) break;
  }
  const std::size_t code_words = (code_bits + 63) / 64;
  QUELMAR_CHECK(window_keep + code_words - full_words <= window_words,
                "the words after the data fit the window");
  for (std::size_t i = full_words; i < code_words; ++i) {
    const std::size_t j = window_keep + (i - full_words);
    const std::uint64_t at = 64 * i;
    const std::uint64_t data_mask = data_bits > at ? low_bits(data_bits - at) : 0;
    const std::uint64_t code_mask = low_bits(code_bits - at);
    const std::uint64_t d = load_word(block, 8 * i) & data_mask;
    const std::uint64_t lagged = lagged_word(window, j, written) ^ lagged_word(window, j, fed_back);
    window[j] = (d ^ lagged) & data_mask;
    store_word(block, 8 * i, d | (lagged & code_mask & ~data_mask));
  }
  if (8 * code_words < block.size())
    std::memset(block.data() + 8 * code_words, 0, block.size() - 8 * code_words);
}

void write_parity(std::span<std::uint8_t> block, const ChecksumBlockGeometry& g) {
  if (g.parity_bits() == full_block_reg_bits && std::uint64_t{g.tap} * g.rows == full_block_feed_bits)
    write_parity_with<full_block_reg_bits, full_block_feed_bits>(block, g);
  else
    write_parity_with(block, g);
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
