/*
 * Supplies bytes to an arithmetic decoder and rebuilds integers from its symbols. Bytes come from
 * a source read in blocks or from a span in memory; the decoder narrows an interval with each
 * symbol, and the integer layer adds a decoded correction to a prediction. Input errors are not
 * reported by the decoding calls: zeros are supplied instead, so callers must check the input for
 * failure afterwards. A decoder has to be initialised before its first symbol.
 */
#include "src/point_cloud/import/laz/laz_decoder.hpp"

#include <algorithm>
#include <cstring>

namespace dorvek::laz {

BufferedInput::BufferedInput(ByteSource& source, std::size_t buffer)
    : source_(&source), buffer_(buffer), data_(buffer_.data()) {}

// The bytes are not copied, so they must outlive this input.
BufferedInput::BufferedInput(std::span<const std::uint8_t> bytes)
    : data_(bytes.data()), end_(bytes.size()) {}

// Hands out the first byte of the new block itself, which is why at_ continues at 1. Once an error
// is set, further calls give 0 and keep the first message.
std::uint8_t BufferedInput::refill() {
  if (error_) return 0;
  if (!source_) {
    error_ = "a compressed layer ends before its last point";
    at_ = end_;
    return 0;
  }
  auto got = source_->read_some(buffer_.data(), buffer_.size());
  if (!got || *got == 0) {
    error_ = got ? std::string("compressed points end before their last point") : got.error();
    at_ = end_ = 0;
    return 0;
  }
  at_ = 1;
  end_ = *got;
  return buffer_[0];
}

bool BufferedInput::read(std::uint8_t* out, std::size_t size) {
  while (size > 0 && !error_) {
    if (at_ == end_) {
      out[0] = refill();
      if (error_) break;
      ++out;
      --size;
      continue;
    }
    const std::size_t n = std::min(size, end_ - at_);
    std::memcpy(out, data_ + at_, n);
    at_ += n;
    out += n;
    size -= n;
  }
  return !error_;
}

// Loads the first four bytes, highest first, as the value that later symbols are compared with.
void ArithmeticDecoder::init() {
  length_ = kMaxLength;
  value_ = 0;
  for (int i = 0; i < 4; ++i) value_ = (value_ << 8) | in_.byte();
}

std::uint32_t ArithmeticDecoder::decode_bit(BitModel& m) {
  const std::uint32_t x = m.bit_0_prob * (length_ >> kBitLengthShift);
  const std::uint32_t sym = value_ >= x;
  if (sym == 0) {
    length_ = x;
    ++m.bit_0_count;
  } else {
    value_ -= x;
    length_ -= x;
  }
  if (length_ < kMinLength) renormalise();
  if (--m.bits_until_update == 0) m.update();
  return sym;
}

std::uint32_t ArithmeticDecoder::decode_symbol(SymbolModel& m) {
  std::uint32_t sym = 0;
  std::uint32_t x = 0;
  std::uint32_t y = length_;
  if (!m.decoder_table.empty()) {
    length_ >>= kSymbolLengthShift;
    const std::uint32_t dv = value_ / length_;
    // Damaged data can leave the value above the interval; the clamp keeps
    // the table look-up inside the table.
    const std::uint32_t t = std::min(dv >> m.table_shift, m.table_size);
    sym = m.decoder_table[t];
    std::uint32_t n = m.decoder_table[t + 1] + 1;
    while (n > sym + 1) {
      const std::uint32_t k = (sym + n) >> 1;
      if (m.distribution[k] > dv)
        n = k;
      else
        sym = k;
    }
    x = m.distribution[sym] * length_;
    // The last symbol keeps y at the length from before the shift, so it also takes the remainder
    // that the shift rounded away.
    if (sym != m.last_symbol) y = m.distribution[sym + 1] * length_;
  } else {
    length_ >>= kSymbolLengthShift;
    std::uint32_t n = m.symbols;
    std::uint32_t k = n >> 1;
    // Without a table the symbol is found by bisection, comparing products with the value instead
    // of dividing. It stops when sym and n are neighbours.
    do {
      const std::uint32_t z = length_ * m.distribution[k];
      if (z > value_) {
        n = k;
        y = z;
      } else {
        sym = k;
        x = z;
      }
    } while ((k = (sym + n) >> 1) != sym);
  }
  value_ -= x;
  length_ = y - x;
  if (length_ < kMinLength) renormalise();
  ++m.symbol_count[sym];
  if (--m.symbols_until_update == 0) m.update();
  return sym;
}

std::uint32_t ArithmeticDecoder::read_bits(unsigned bits) {
  // Wide reads come in two parts, low 16 bits first: 20 bits are read as 16 and then 4.
  if (bits > 19) {
    const std::uint32_t lower = read_short();
    const std::uint32_t upper = read_bits(bits - 16);
    return (upper << 16) | lower;
  }
  length_ >>= bits;
  const std::uint32_t sym = value_ / length_;
  value_ -= length_ * sym;
  if (length_ < kMinLength) renormalise();
  return sym;
}

std::uint32_t ArithmeticDecoder::read_int() {
  const std::uint32_t lower = read_short();
  const std::uint32_t upper = read_short();
  return (upper << 16) | lower;
}

std::int32_t IntegerDecompressor::decompress(std::int32_t prediction, unsigned context) {
  std::uint32_t real = static_cast<std::uint32_t>(prediction) +
                       static_cast<std::uint32_t>(read_corrector(m_.classes[context]));
  // Values wrap around the range of their bits.
  const auto signed_real = static_cast<std::int32_t>(real);
  // With a corr_range of 256, 250 + 10 = 260 becomes 4, and 3 - 5 = -2 becomes 254. A range of 0
  // changes nothing, as unsigned arithmetic already wraps at 32 bits.
  if (signed_real < 0)
    real += m_.corr_range;
  else if (real >= m_.corr_range && m_.corr_range != 0)
    real -= m_.corr_range;
  return static_cast<std::int32_t>(real);
}

// The class k_ tells how large the correction is. Class 0 needs one more bit and gives 0 or 1;
// class 3 reads 0 to 7, where 0 to 3 become -7 to -4 and 4 to 7 become 5 to 8.
std::int32_t IntegerDecompressor::read_corrector(SymbolModel& classes) {
  k_ = dec_.decode_symbol(classes);
  if (k_ == 0) return static_cast<std::int32_t>(dec_.decode_bit(m_.small));
  if (k_ >= 32) return m_.corr_min;
  std::int32_t c;
  if (k_ <= m_.bits_high) {
    c = static_cast<std::int32_t>(dec_.decode_symbol(m_.corrector[k_]));
  } else {
    // Large classes: the high bits through the model, the low ones raw.
    const unsigned k1 = k_ - m_.bits_high;
    c = static_cast<std::int32_t>(dec_.decode_symbol(m_.corrector[k_]));
    const auto c1 = static_cast<std::int32_t>(dec_.read_bits(k1));
    c = static_cast<std::int32_t>((static_cast<std::uint32_t>(c) << k1) |
                                  static_cast<std::uint32_t>(c1));
  }
  // Back from [0, 2^k) to [-(2^k - 1), -2^(k-1)] or [2^(k-1) + 1, 2^k].
  if (c >= (1 << (k_ - 1)))
    c += 1;
  else
    c -= static_cast<std::int32_t>((1u << k_) - 1);
  return c;
}

}  // namespace dorvek::laz
