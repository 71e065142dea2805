/*
 * Turns LAS records into LAZ bytes with adaptive arithmetic coding. laz_from_las writes the header
 * and item list, cuts the records into chunks, hands each to encode_pointwise_chunk or
 * encode_layered_chunk and closes chunked files with the table from encode_chunk_table. Point-wise
 * item encoders share one ArithmeticEncoder and must write in the decoder's order, while a layered
 * chunk has one encoder per coded layer. An item encoder takes the first record through init and
 * later ones through write; done ends a stream once, after its last symbol and before out is used.
 */
#pragma once

// For the tests and benchmarks only: a LASzip encoder that mirrors the
// decoder (the same models and the same item coding), and a writer that
// turns a plain LAS file of point format 0 to 3 into a LAZ file. The peer
// decoder reads these files too, so an encoder and decoder wrong in the same
// way cannot agree with it.

#include <cstdint>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "src/point_cloud/import/laz/laz_models.hpp"

namespace dorvek::laz::test {

// base_ and length_ describe the interval still open to the message. Each symbol narrows it to its
// own share, and leading bytes move to out as length_ shrinks. Models adapt only after the symbol
// is coded, when the decoder knows it too.
class ArithmeticEncoder {
 public:
  std::vector<std::uint8_t> out;

  // A 0 takes the lower part of the interval and a 1 the rest. In a fresh stream with a fresh
  // model, x is 4096 * 524287 = 2147479552, about half of length_.
  void encode_bit(BitModel& m, std::uint32_t sym) {
    const std::uint32_t x = m.bit_0_prob * (length_ >> kBitLengthShift);
    if (sym == 0) {
      length_ = x;
      ++m.bit_0_count;
    } else {
      const std::uint32_t init = base_;
      base_ += x;
      length_ -= x;
      // An unsigned sum smaller than the old base has wrapped, so one must be added to the bytes
      // already written.
      if (init > base_) carry();
    }
    if (length_ < kMinLength) renormalise();
    if (--m.bits_until_update == 0) m.update();
  }

  void encode_symbol(SymbolModel& m, std::uint32_t sym) {
    const std::uint32_t init = base_;
    std::uint32_t x;
    // The last symbol takes all that remains of the interval, including what the shift rounds
    // away, so its upper bound in distribution is not needed.
    if (sym == m.last_symbol) {
      x = m.distribution[sym] * (length_ >> kSymbolLengthShift);
      base_ += x;
      length_ -= x;
    } else {
      // length_ is shifted in place here, and the shifted value is what the symbol's upper bound
      // multiplies below, so the order of these statements matters.
      x = m.distribution[sym] * (length_ >>= kSymbolLengthShift);
      base_ += x;
      length_ = m.distribution[sym + 1] * length_ - x;
    }
    if (init > base_) carry();
    if (length_ < kMinLength) renormalise();
    ++m.symbol_count[sym];
    if (--m.symbols_until_update == 0) m.update();
  }

  void write_bits(unsigned bits, std::uint32_t sym) {
    // Long values go out as their low 16 bits first, then the rest: 23 bits become 16 and 7. This
    // keeps the shift of length_ at 19 or less, so at least 32 is left of it.
    if (bits > 19) {
      write_bits(16, sym & 0xFFFF);
      sym >>= 16;
      bits -= 16;
    }
    const std::uint32_t init = base_;
    base_ += sym * (length_ >>= bits);
    if (init > base_) carry();
    if (length_ < kMinLength) renormalise();
  }
  void write_int(std::uint32_t v) {
    write_bits(16, v & 0xFFFF);
    write_bits(16, v >> 16);
  }

  // Ends the stream with the bytes the decoder reads ahead.
  void done() {
    const std::uint32_t init = base_;
    bool another = true;
    // Moves the base inside the final interval and shortens length_ so that renormalise emits just
    // enough bytes to fix the position: one for a long interval, two for a short one. With three
    // or two zero bytes added, the ending is four bytes in both cases. A stream without symbols
    // ends up as 1, 0, 0, 0.
    if (length_ > 2 * kMinLength) {
      base_ += kMinLength;
      length_ = kMinLength >> 1;
    } else {
      base_ += kMinLength >> 1;
      length_ = kMinLength >> 9;
      another = false;
    }
    if (init > base_) carry();
    renormalise();
    out.push_back(0);
    out.push_back(0);
    if (another) out.push_back(0);
  }

 private:
  void carry() {
    // The carry runs back through bytes of 0xFF, which turn to zero, up to the first that can take
    // it: 12 FF FF becomes 13 00 00.
    for (std::size_t i = out.size(); i-- > 0;) {
      if (out[i] == 0xFF) {
        out[i] = 0;
      } else {
        ++out[i];
        break;
      }
    }
  }
  void renormalise() {
    // Each pass writes the top byte of base_ and widens the interval by 256, until length_ is at
    // least 2^24. The shift by 15 in encode_symbol then still leaves at least 512 to share out.
    do {
      out.push_back(static_cast<std::uint8_t>(base_ >> 24));
      base_ <<= 8;
    } while ((length_ <<= 8) < kMinLength);
  }
  std::uint32_t base_ = 0;
  std::uint32_t length_ = kMaxLength;
};

// Codes a value as its difference from a prediction. k() gives the size class of the last
// difference, which callers use to choose the context of the next field, so it must be read before
// the next compress.
class IntegerCompressor {
 public:
  IntegerCompressor(ArithmeticEncoder& enc, unsigned bits, unsigned contexts = 1)
      : enc_(enc), m_(bits, contexts) {}
  void compress(std::int32_t pred, std::int32_t real, unsigned context = 0) {
    std::int32_t corr = static_cast<std::int32_t>(static_cast<std::uint32_t>(real) -
                                                  static_cast<std::uint32_t>(pred));
    // Differences outside the limits are folded back by the range, as only the value modulo the
    // range has to survive. With a range of 65536 and limits of -32768 and 32767, going from 65535
    // to 0 gives -65535, folded to 1.
    if (m_.corr_range != 0) {
      if (corr < m_.corr_min)
        corr += static_cast<std::int32_t>(m_.corr_range);
      else if (corr > m_.corr_max)
        corr -= static_cast<std::int32_t>(m_.corr_range);
    }
    write_corrector(corr, m_.classes[context]);
  }
  unsigned k() const { return k_; }

 private:
  void write_corrector(std::int32_t c, SymbolModel& classes) {
    // k_ becomes the bit length of c1, so class 0 holds 0 and 1, class 1 holds -1 and 2, and class
    // 3 holds -7 to -4 and 5 to 8. Negating through unsigned keeps the smallest int32 defined.
    std::uint32_t c1 =
        c <= 0 ? 0u - static_cast<std::uint32_t>(c) : static_cast<std::uint32_t>(c) - 1;
    k_ = 0;
    while (c1) {
      c1 >>= 1;
      ++k_;
    }
    enc_.encode_symbol(classes, k_);
    if (k_ == 0) {
      enc_.encode_bit(m_.small, static_cast<std::uint32_t>(c));
      return;
    }
    // Only -2147483648 reaches class 32, so the class alone identifies it and no position follows.
    // Going on would also shift 1u by 32 bits, which is undefined.
    if (k_ >= 32) return;
    // Numbers the members of the class from 0 to 2^k_ - 1 without a gap: in class 3, -7 to -4
    // become 0 to 3 and 5 to 8 become 4 to 7.
    std::uint32_t v = c < 0 ? static_cast<std::uint32_t>(c) + ((1u << k_) - 1)
                            : static_cast<std::uint32_t>(c) - 1;
    if (k_ <= m_.bits_high) {
      enc_.encode_symbol(m_.corrector[k_], v);
    } else {
      // In large classes only the top bits_high bits are modelled and the rest are written
      // plainly. With 8 such bits, c = 1000 has class 10 and v = 999, giving the symbol 249 and
      // the two low bits 3.
      const unsigned k1 = k_ - m_.bits_high;
      const std::uint32_t low = v & ((1u << k1) - 1);
      enc_.encode_symbol(m_.corrector[k_], v >> k1);
      enc_.write_bits(k1, low);
    }
  }
  ArithmeticEncoder& enc_;
  IntegerModels m_;
  unsigned k_ = 0;
};

inline std::uint16_t u16(const std::uint8_t* p) {
  std::uint16_t v;
  std::memcpy(&v, p, 2);
  return v;
}
inline std::int32_t i32(const std::uint8_t* p) {
  std::int32_t v;
  std::memcpy(&v, p, 4);
  return v;
}

// Keeps the same state as the decoder's Point10 and updates it at the same points, so both reach
// the same predictions. The models are never reset here, so every chunk needs a new encoder.
class Point10Encoder {
 public:
  explicit Point10Encoder(ArithmeticEncoder& e)
      : enc(e),
        changed(64),
        intensity(e, 16, 4),
        source(e, 16),
        dx(e, 32, 2),
        dy(e, 32, 22),
        z(e, 32, 20),
        bit_byte(256, SymbolModel(256)),
        classification(256, SymbolModel(256)),
        user_data(256, SymbolModel(256)) {
    scan_angle[0] = scan_angle[1] = SymbolModel(256);
  }
  void init(const std::uint8_t* item) {
    std::memcpy(last, item, 20);
    last[12] = last[13] = 0;
  }
  void write(const std::uint8_t* item) {
    // The return numbers are taken from the new record, not the last one, because the decoder has
    // already read the new return byte when it looks up m and l.
    const unsigned r = item[14] & 7, n = (item[14] >> 3) & 7;
    const unsigned m = kNumberReturnMap[n][r], l = kNumberReturnLevel[n][r];
    const std::uint16_t inten = u16(item + 12);
    // Intensity is compared with the last one of the same predictor m, while the other fields are
    // compared with the previous record. The bit weights are those the decoder tests, from 32 for
    // the return byte down to 1 for the point source.
    const std::uint32_t ch = ((last[14] != item[14]) << 5) | ((last_intensity[m] != inten) << 4) |
                             ((last[15] != item[15]) << 3) | ((last[16] != item[16]) << 2) |
                             ((last[17] != item[17]) << 1) | (u16(last + 18) != u16(item + 18));
    enc.encode_symbol(changed, ch);
    if (ch & 32) enc.encode_symbol(bit_byte[last[14]], item[14]);
    if (ch & 16) {
      intensity.compress(last_intensity[m], inten, m < 3 ? m : 3);
      last_intensity[m] = inten;
    }
    if (ch & 8) enc.encode_symbol(classification[last[15]], item[15]);
    // The difference is taken modulo 256: going from 250 to 3 gives -247, coded as 9, and the
    // decoder's 250 + 9 wraps back to 3.
    if (ch & 4) enc.encode_symbol(scan_angle[(item[14] >> 6) & 1], fold_u8(item[16] - last[16]));
    if (ch & 2) enc.encode_symbol(user_data[last[17]], item[17]);
    if (ch & 1) source.compress(u16(last + 18), u16(item + 18));
    std::int32_t diff = static_cast<std::int32_t>(static_cast<std::uint32_t>(i32(item)) -
                                                  static_cast<std::uint32_t>(i32(last)));
    dx.compress(x_median[m].get(), diff, n == 1);
    x_median[m].add(diff);
    // The class of the x difference just coded is a context the decoder can work out as well, so
    // dx must be compressed before dy, and both before z.
    unsigned k = dx.k();
    diff = static_cast<std::int32_t>(static_cast<std::uint32_t>(i32(item + 4)) -
                                     static_cast<std::uint32_t>(i32(last + 4)));
    dy.compress(y_median[m].get(), diff, (n == 1) + (k < 20 ? (k & ~1u) : 20));
    y_median[m].add(diff);
    k = (dx.k() + dy.k()) / 2;
    z.compress(last_height[l], i32(item + 8), (n == 1) + (k < 18 ? (k & ~1u) : 18));
    // Updated only after compress has used the old height as its prediction; the other way round
    // the difference would always be zero and the decoder could not follow.
    last_height[l] = i32(item + 8);
    std::memcpy(last, item, 20);
  }

  ArithmeticEncoder& enc;
  SymbolModel changed;
  IntegerCompressor intensity, source, dx, dy, z;
  std::vector<SymbolModel> bit_byte, classification, user_data;
  SymbolModel scan_angle[2];
  Median5 x_median[16], y_median[16];
  std::uint16_t last_intensity[16] = {};
  std::int32_t last_height[8] = {};
  std::uint8_t last[20] = {};
};

// Follows GpsTime11 in laz_pointwise.cpp symbol by symbol; the literals 511, 512 and 516 equal the
// constants derived there. Here the encoder also has to choose among the ways to code a time,
// preferring the current sequence, then another one within reach, then a new one.
class GpsTime11Encoder {
 public:
  static constexpr std::int32_t kMulti = 500, kMinus = -10;
  static constexpr std::uint32_t kUnchanged = 511, kFull = 512;
  explicit GpsTime11Encoder(ArithmeticEncoder& e) : enc(e), multi(516), zero(6), ic(e, 32, 9) {}
  void init(const std::uint8_t* item) { std::memcpy(&time[0], item, 8); }
  void write(const std::uint8_t* item) {
    std::int64_t t;
    std::memcpy(&t, item, 8);
    write_time(t);
  }

 private:
  // True when the difference survives the trip through int32, the widest the compressor takes.
  static bool fits(std::int64_t d) { return d == static_cast<std::int32_t>(d); }
  std::int32_t times(std::int32_t m) const {
    return static_cast<std::int32_t>(static_cast<std::uint32_t>(m) *
                                     static_cast<std::uint32_t>(diff[last]));
  }
  // Must count just where the decoder does: an extra or missing call would change diff on one side
  // only, and later multipliers would give other times.
  void extreme(std::int32_t d) {
    if (++extreme_count[last] > 3) {
      diff[last] = d;
      extreme_count[last] = 0;
    }
  }
  void write_time(std::int64_t t) {
    if (diff[last] == 0) {
      if (t == time[last]) {
        enc.encode_symbol(zero, 0);
        return;
      }
      const std::int64_t d = t - time[last];
      if (fits(d)) {
        enc.encode_symbol(zero, 1);
        ic.compress(0, static_cast<std::int32_t>(d), 0);
        diff[last] = static_cast<std::int32_t>(d);
        extreme_count[last] = 0;
      } else {
        // Looks for another sequence within 32-bit reach, writes the switch and codes the same
        // time again from there. The difference is then known to fit, so the recursion goes one
        // level deep. Symbols 3 to 5 move 1 to 3 sequences on.
        for (unsigned i = 1; i < 4; ++i)
          if (fits(t - time[(last + i) & 3])) {
            enc.encode_symbol(zero, i + 2);
            last = (last + i) & 3;
            return write_time(t);
          }
        enc.encode_symbol(zero, 2);
        full(t);
      }
      time[last] = t;
      return;
    }
    if (t == time[last]) {
      enc.encode_symbol(multi, kUnchanged);
      return;
    }
    const std::int64_t d64 = t - time[last];
    if (fits(d64)) {
      const auto d = static_cast<std::int32_t>(d64);
      // The ratio is rounded to the nearest integer: 349 over a last difference of 100 gives 3.49,
      // so m = 3, a prediction of 300 and a correction of 49. The decoder takes the multiplier
      // from the symbol, so this float arithmetic need not be repeated there.
      const float mf = static_cast<float>(d) / static_cast<float>(diff[last]);
      const auto m = static_cast<std::int32_t>(mf >= 0 ? mf + 0.5f : mf - 0.5f);
      if (m == 1) {
        enc.encode_symbol(multi, 1);
        ic.compress(diff[last], d, 1);
        extreme_count[last] = 0;
      } else if (m > 0) {
        if (m < kMulti) {
          enc.encode_symbol(multi, static_cast<std::uint32_t>(m));
          ic.compress(times(m), d, m < 10 ? 2 : 3);
        } else {
          enc.encode_symbol(multi, kMulti);
          ic.compress(times(kMulti), d, 4);
          extreme(d);
        }
      } else if (m < 0) {
        // Negative multipliers lie above kMulti in the alphabet: m = -3 is written as 503. From
        // -10 downwards 510 is used, with ten times the last difference backwards as the
        // prediction.
        if (m > kMinus) {
          enc.encode_symbol(multi, static_cast<std::uint32_t>(kMulti - m));
          ic.compress(times(m), d, 5);
        } else {
          enc.encode_symbol(multi, static_cast<std::uint32_t>(kMulti - kMinus));
          ic.compress(times(kMinus), d, 6);
          extreme(d);
        }
      } else {
        enc.encode_symbol(multi, 0);
        ic.compress(0, d, 7);
        extreme(d);
      }
    } else {
      for (unsigned i = 1; i < 4; ++i)
        if (fits(t - time[(last + i) & 3])) {
          enc.encode_symbol(multi, kFull + i);
          last = (last + i) & 3;
          return write_time(t);
        }
      enc.encode_symbol(multi, kFull);
      full(t);
    }
    time[last] = t;
  }
  // The upper half is coded against the current sequence, so it must be written before last moves
  // to the new slot. The zero difference makes the next time in that slot use the zero model.
  // Callers store t in time[last] afterwards.
  void full(std::int64_t t) {
    ic.compress(static_cast<std::int32_t>(static_cast<std::uint64_t>(time[last]) >> 32),
                static_cast<std::int32_t>(static_cast<std::uint64_t>(t) >> 32), 8);
    enc.write_int(static_cast<std::uint32_t>(t));
    next = (next + 1) & 3;
    last = next;
    diff[last] = 0;
    extreme_count[last] = 0;
  }

  ArithmeticEncoder& enc;
  SymbolModel multi, zero;
  IntegerCompressor ic;
  unsigned last = 0, next = 0;
  std::int32_t diff[4] = {}, extreme_count[4] = {};
  std::int64_t time[4] = {};
};

// Codes only the bytes that changed. diff holds one model per byte, in the order red low, red
// high, green low, green high, blue low, blue high.
class Rgb12Encoder {
 public:
  explicit Rgb12Encoder(ArithmeticEncoder& e) : enc(e), used(128), diff(6, SymbolModel(256)) {}
  void init(const std::uint8_t* item) {
    for (int i = 0; i < 3; ++i) last[i] = u16(item + 2 * i);
  }
  void write(const std::uint8_t* item) {
    std::int32_t v[3] = {u16(item), u16(item + 2), u16(item + 4)};
    std::uint32_t sym = ((last[0] & 0xFF) != (v[0] & 0xFF)) << 0;
    sym |= ((last[0] & 0xFF00) != (v[0] & 0xFF00)) << 1;
    sym |= ((last[1] & 0xFF) != (v[1] & 0xFF)) << 2;
    sym |= ((last[1] & 0xFF00) != (v[1] & 0xFF00)) << 3;
    sym |= ((last[2] & 0xFF) != (v[2] & 0xFF)) << 4;
    sym |= ((last[2] & 0xFF00) != (v[2] & 0xFF00)) << 5;
    // Bit 6 is clear when all three values are equal. Bits 2 to 5 may still be set then, but no
    // green or blue symbols follow, since the decoder copies red.
    sym |= (v[0] != v[1] || v[0] != v[2]) << 6;
    enc.encode_symbol(used, sym);
    // A red byte that did not change leaves its difference at zero, and the matching green byte is
    // then predicted by its own last value.
    std::int32_t dl = 0, dh = 0;
    if (sym & 1) {
      dl = (v[0] & 255) - (last[0] & 255);
      enc.encode_symbol(diff[0], fold_u8(dl));
    }
    if (sym & 2) {
      dh = (v[0] >> 8) - (last[0] >> 8);
      enc.encode_symbol(diff[1], fold_u8(dh));
    }
    if (sym & 64) {
      if (sym & 4)
        enc.encode_symbol(diff[2], fold_u8((v[1] & 255) - clamp_u8(dl + (last[1] & 255))));
      if (sym & 16) {
        // dl turns from red's change into the mean of the red and green changes, the prediction
        // for blue, so the green low byte must be coded before this step.
        dl = (dl + (v[1] & 255) - (last[1] & 255)) / 2;
        enc.encode_symbol(diff[4], fold_u8((v[2] & 255) - clamp_u8(dl + (last[2] & 255))));
      }
      if (sym & 8) enc.encode_symbol(diff[3], fold_u8((v[1] >> 8) - clamp_u8(dh + (last[1] >> 8))));
      if (sym & 32) {
        dh = (dh + (v[1] >> 8) - (last[1] >> 8)) / 2;
        enc.encode_symbol(diff[5], fold_u8((v[2] >> 8) - clamp_u8(dh + (last[2] >> 8))));
      }
    }
    for (int i = 0; i < 3; ++i) last[i] = v[i];
  }
  ArithmeticEncoder& enc;
  SymbolModel used;
  std::vector<SymbolModel> diff;
  std::int32_t last[3] = {};
};

class BytesEncoder {
 public:
  BytesEncoder(ArithmeticEncoder& e, std::size_t n)
      : enc(e), models(n, SymbolModel(256)), last(n) {}
  void init(const std::uint8_t* item) { std::memcpy(last.data(), item, last.size()); }
  void write(const std::uint8_t* item) {
    for (std::size_t i = 0; i < last.size(); ++i) {
      // The decoder adds the symbol to the last byte modulo 256, so the difference is folded the
      // same way: going from 250 to 4 is coded as 10.
      enc.encode_symbol(models[i], fold_u8(item[i] - last[i]));
      last[i] = item[i];
    }
  }
  ArithmeticEncoder& enc;
  std::vector<SymbolModel> models;
  std::vector<std::uint8_t> last;
};

// One chunk of point-wise records of format 0 to 3 with `extra` bytes after
// the format's own: the first record raw, the others coded.
inline std::vector<std::uint8_t> encode_pointwise_chunk(const std::uint8_t* records,
                                                        std::size_t count, std::uint8_t format,
                                                        std::size_t record_length) {
  const bool gps = format == 1 || format == 3;
  const bool rgb = format == 2 || format == 3;
  const std::size_t own = 20 + (gps ? 8 : 0) + (rgb ? 6 : 0);
  // record_length must be at least own, as the difference is unsigned. With format 3 and 40-byte
  // records, own is 34 and extra is 6.
  const std::size_t extra = record_length - own;
  ArithmeticEncoder enc;
  Point10Encoder point(enc);
  GpsTime11Encoder time(enc);
  Rgb12Encoder colour(enc);
  BytesEncoder bytes(enc, extra);
  // The min copies one record, or nothing when count is zero; an empty chunk then yields no bytes
  // at all.
  std::vector<std::uint8_t> raw(records, records + std::min<std::size_t>(count, 1) * record_length);
  for (std::size_t i = 0; i < count; ++i) {
    const std::uint8_t* r = records + i * record_length;
    const std::uint8_t* c = r + 20 + (gps ? 8 : 0);
    if (i == 0) {
      point.init(r);
      if (gps) time.init(r + 20);
      if (rgb) colour.init(c);
      if (extra) bytes.init(r + own);
      continue;
    }
    // The items share one coded stream, so their order here must match the item list that
    // laz_from_las writes to the header.
    point.write(r);
    if (gps) time.write(r + 20);
    if (rgb) colour.write(c);
    if (extra) bytes.write(r + own);
  }
  // A chunk of one record still gets its ending bytes, because the decoder starts its arithmetic
  // decoder right after the raw record.
  if (count > 0) enc.done();
  raw.insert(raw.end(), enc.out.begin(), enc.out.end());
  return raw;
}

// Layered chunks of point formats 6 to 10, mirroring the layered decoder:
// the layers of x, y and returns, z, intensity and colour are coded, the
// others left empty (the records keep those fields at the first record's
// values, which decoders then keep). A layer whose values never change in
// the chunk is left empty too, as LASzip's writer leaves it.
class Point14Encoder {
 public:
  struct Last {
    std::int32_t x = 0, y = 0, z = 0;
    std::uint16_t intensity = 0;
    unsigned r = 0, n = 0;
    bool gps_change = false;
    std::uint64_t gps = 0;
  };
  // One set of models and last values per channel. The compressors refer to encoders owned by
  // Point14Encoder, so all channels write to the same layers while adapting separately, and the
  // Point14Encoder must not move once a context exists.
  struct Context {
    Context(ArithmeticEncoder& xy, ArithmeticEncoder& z_enc, ArithmeticEncoder& i_enc)
        : channel(3),
          gps_same(13),
          dx(xy, 32, 2),
          dy(xy, 32, 22),
          z(z_enc, 32, 20),
          intensity(i_enc, 16, 4) {
      for (SymbolModel& m : changed) m = SymbolModel(128);
      for (auto& m : number_of_returns) m = SymbolModel(16);
      for (auto& m : return_number) m = SymbolModel(16);
    }
    SymbolModel changed[8];
    SymbolModel channel;
    SymbolModel number_of_returns[16], return_number[16];
    SymbolModel gps_same;
    IntegerCompressor dx, dy, z, intensity;
    // Twelve medians are six return kinds times two, for GPS time changed or not. last_intensity
    // likewise has eight entries, four return positions times two.
    Median5 x_median[12], y_median[12];
    std::int32_t last_z[8] = {};
    std::uint16_t last_intensity[8] = {};
    Last last;
  };

  ArithmeticEncoder xy, z_layer, intensity_layer;
  std::vector<std::unique_ptr<Context>> contexts = std::vector<std::unique_ptr<Context>>(4);
  unsigned current = 0;
  bool z_changed = false, intensity_changed = false;

  static Last read(const std::uint8_t* rec) {
    Last p;
    std::memcpy(&p.x, rec, 4);
    std::memcpy(&p.y, rec + 4, 4);
    std::memcpy(&p.z, rec + 8, 4);
    p.intensity = u16(rec + 12);
    p.r = rec[14] & 15;
    p.n = rec[14] >> 4;
    std::memcpy(&p.gps, rec + 22, 8);
    return p;
  }
  // Heights and intensities start at the seed's values here, unlike in Point10Encoder, where both
  // start at zero.
  void start(unsigned channel, const Last& seed) {
    contexts[channel] = std::make_unique<Context>(xy, z_layer, intensity_layer);
    for (auto& v : contexts[channel]->last_z) v = seed.z;
    for (auto& v : contexts[channel]->last_intensity) v = seed.intensity;
    contexts[channel]->last = seed;
    contexts[channel]->last.gps_change = false;
  }
  void init(const std::uint8_t* rec) {
    current = (rec[15] >> 4) & 3;
    start(current, read(rec));
  }
  void write(const std::uint8_t* rec) {
    const Last p = read(rec);
    const unsigned ch = (rec[15] >> 4) & 3;
    Context* old = contexts[current].get();
    // Sums to 0 to 7 from the last record of the current channel: a single return, r = n = 1,
    // gives 3, or 7 if its GPS time had changed.
    const unsigned lpr = (old->last.r == 1 ? 1 : 0) + (old->last.r >= old->last.n ? 2 : 0) +
                         (old->last.gps_change ? 4 : 0);
    // A channel seen for the first time starts from the last record of the channel just left. From
    // here on, old serves the change symbol and the channel switch, and c the rest.
    if (ch != current && !contexts[ch]) start(ch, old->last);
    Context* c = contexts[ch].get();
    const bool gps_change = p.gps != c->last.gps;
    const unsigned last_n = c->last.n, last_r = c->last.r;
    // Tells how the return number moved within this channel: 0 the same, 1 one up, 2 one down,
    // both modulo 16, and 3 any other, which needs a symbol of its own.
    unsigned rcode = 3;
    if (p.r == last_r)
      rcode = 0;
    else if (p.r == (last_r + 1) % 16)
      rcode = 1;
    else if (p.r == (last_r + 15) % 16)
      rcode = 2;
    // Bit 6 marks a channel switch, bit 4 a new GPS time, bit 2 a new number of returns, and the
    // low two bits hold rcode. The largest value is 64 + 16 + 4 + 3 = 87, within the 128 symbols.
    const std::uint32_t changed =
        ((ch != current) << 6) | (gps_change << 4) | ((p.n != last_n) << 2) | rcode;
    xy.encode_symbol(old->changed[lpr], changed);
    if (ch != current) {
      // Staying is ruled out, so the distance less one takes three values. From channel 3 to 1 it
      // is (1 - 3 - 1) & 3 = 1. current may change only after this.
      xy.encode_symbol(old->channel, (ch - current - 1) & 3);
      current = ch;
    }
    if (p.n != last_n) xy.encode_symbol(c->number_of_returns[last_n], p.n);
    if (rcode == 3) {
      // Without a new GPS time the number is coded as a distance. Distances 0, 1 and 15 are
      // already covered by rcode, so 2 to 14 become 0 to 12 and fit the 13 symbols of gps_same.
      if (gps_change)
        xy.encode_symbol(c->return_number[last_r], p.r);
      else
        xy.encode_symbol(c->gps_same, (p.r - last_r - 2) & 15);
    }
    const unsigned m = kReturnKind14[p.n][p.r], l = return_level14(p.n, p.r);
    // Gives 3 for a single return, 2 for the first, 1 for the last and 0 for one between. The
    // weights are the reverse of those in lpr above, so the two are not interchangeable.
    const unsigned cpr = (p.r == 1 ? 2 : 0) + (p.r >= p.n ? 1 : 0);
    const unsigned idx = (m << 1) | (gps_change ? 1 : 0);
    const auto dx = static_cast<std::int32_t>(static_cast<std::uint32_t>(p.x) -
                                              static_cast<std::uint32_t>(c->last.x));
    c->dx.compress(c->x_median[idx].get(), dx, p.n == 1);
    c->x_median[idx].add(dx);
    unsigned k = c->dx.k();
    const auto dy = static_cast<std::int32_t>(static_cast<std::uint32_t>(p.y) -
                                              static_cast<std::uint32_t>(c->last.y));
    c->dy.compress(c->y_median[idx].get(), dy, (p.n == 1) + (k < 20 ? (k & ~1u) : 20));
    c->y_median[idx].add(dy);
    k = (c->dx.k() + c->dy.k()) / 2;
    c->z.compress(c->last_z[l], p.z, (p.n == 1) + (k < 18 ? (k & ~1u) : 18));
    c->last_z[l] = p.z;
    // Compared with the last record of the channel, so it must precede the assignment to c->last.
    // New channels inherit their last record, so the flag stays false only while every height
    // equals the first record's.
    z_changed |= p.z != c->last.z;
    const unsigned at = (cpr << 1) | (gps_change ? 1 : 0);
    c->intensity.compress(c->last_intensity[at], p.intensity, cpr);
    c->last_intensity[at] = p.intensity;
    intensity_changed |= p.intensity != c->last.intensity;
    c->last = p;
    // read leaves gps_change false in p, so it is set after the copy; the next record's lpr
    // depends on it.
    c->last.gps_change = gps_change;
  }
};

// Runs a separate Rgb12Encoder for each channel, all writing to the one layer.
class Rgb14Encoder {
 public:
  struct Context {
    Rgb12Encoder coder;
    explicit Context(ArithmeticEncoder& e) : coder(e) {}
  };
  ArithmeticEncoder layer;
  std::vector<std::unique_ptr<Context>> contexts = std::vector<std::unique_ptr<Context>>(4);
  unsigned current = 0;
  bool changed = false;

  void init(const std::uint8_t* rgb, unsigned channel) {
    current = channel;
    contexts[channel] = std::make_unique<Context>(layer);
    contexts[channel]->coder.init(rgb);
  }
  void write(const std::uint8_t* rgb, unsigned channel) {
    if (channel != current) {
      // A new channel starts from the last colour of the channel just left, so current must still
      // name that one here. The int32 values are narrowed to u16 because init expects the six raw
      // bytes of a record.
      if (!contexts[channel]) {
        contexts[channel] = std::make_unique<Context>(layer);
        std::uint8_t seed[6];
        for (int i = 0; i < 3; ++i) {
          const auto v = static_cast<std::uint16_t>(contexts[current]->coder.last[i]);
          std::memcpy(seed + 2 * i, &v, 2);
        }
        contexts[channel]->coder.init(seed);
      }
      current = channel;
    }
    Rgb12Encoder& c = contexts[current]->coder;
    // Has to come before c.write, which replaces c.last with the new colour.
    for (int i = 0; i < 3; ++i) changed |= u16(rgb + 2 * i) != c.last[i];
    c.write(rgb);
  }
};

// One layered chunk: the raw first record, the point count, the layer
// sizes, the layers.
inline std::vector<std::uint8_t> encode_layered_chunk(const std::uint8_t* records,
                                                      std::size_t count, std::uint8_t format,
                                                      std::size_t record_length) {
  Point14Encoder point;
  Rgb14Encoder colour;
  const bool rgb = format == 7 || format == 8 || format == 10;
  for (std::size_t i = 0; i < count; ++i) {
    const std::uint8_t* r = records + i * record_length;
    const unsigned channel = (r[15] >> 4) & 3;
    if (i == 0) {
      point.init(r);
      if (rgb) colour.init(r + 30, channel);
      continue;
    }
    point.write(r);
    if (rgb) colour.write(r + 30, channel);
  }
  // A chunk with a single record has nothing to code, so all its layers stay empty.
  const bool more = count > 1;
  // done appends the ending bytes, so each encoder may pass through here only once. A layer that
  // is not kept is never ended, and its bytes are dropped.
  auto finish = [&](ArithmeticEncoder& e, bool keep) {
    if (!more || !keep) return std::vector<std::uint8_t>{};
    e.done();
    return e.out;
  };
  // Nine layers belong to every point; only 0, 1 and 4 are filled here. The extra layers for
  // colour, near infrared and waveforms follow in that order, and their number must match the item
  // list.
  std::vector<std::vector<std::uint8_t>> layers(9);
  layers[0] = finish(point.xy, true);
  layers[1] = finish(point.z_layer, point.z_changed);
  layers[4] = finish(point.intensity_layer, point.intensity_changed);
  if (rgb) layers.push_back(finish(colour.layer, colour.changed));
  if (format == 8 || format == 10) layers.emplace_back();  // near infrared, unchanged
  if (format >= 9) layers.emplace_back();                  // waveform packets, unchanged
  std::vector<std::uint8_t> out(records, records + std::min<std::size_t>(count, 1) * record_length);
  auto put32 = [&](std::uint32_t v) {
    const auto* b = reinterpret_cast<const std::uint8_t*>(&v);
    out.insert(out.end(), b, b + 4);
  };
  put32(static_cast<std::uint32_t>(count));
  // All sizes come before the first layer, so that a reader can find or skip a layer without
  // decoding those ahead of it. Format 7 has ten sizes, 40 bytes.
  for (const auto& l : layers) put32(static_cast<std::uint32_t>(l.size()));
  for (const auto& l : layers) out.insert(out.end(), l.begin(), l.end());
  return out;
}

// The chunk table: version 0, the count, then each chunk's point count
// (variable chunks only) and byte count coded against the previous chunk's.
inline std::string encode_chunk_table(const std::vector<std::uint32_t>& points,
                                      const std::vector<std::uint32_t>& bytes, bool variable) {
  // The first four of the eight zero bytes are the version; the count overwrites the other four.
  std::string table(8, '\0');
  const auto count = static_cast<std::uint32_t>(bytes.size());
  std::memcpy(table.data() + 4, &count, 4);
  ArithmeticEncoder enc;
  // Point counts use context 0 and byte counts context 1, interleaved in one stream. Byte counts
  // of 900 and 950 are coded as differences of 900 and 50. For variable chunks, points needs an
  // entry for each one in bytes.
  IntegerCompressor ic(enc, 32, 2);
  for (std::size_t i = 0; i < bytes.size(); ++i) {
    if (variable)
      ic.compress(i ? static_cast<std::int32_t>(points[i - 1]) : 0,
                  static_cast<std::int32_t>(points[i]), 0);
    ic.compress(i ? static_cast<std::int32_t>(bytes[i - 1]) : 0,
                static_cast<std::int32_t>(bytes[i]), 1);
  }
  if (!bytes.empty()) enc.done();
  table.append(reinterpret_cast<const char*>(enc.out.data()), enc.out.size());
  return table;
}

// For layered formats the compressor field written to the file is 3 instead of this one. The
// counts in variable_chunks are used as given and should add up to the number of points in the
// file.
struct LazOptions {
  std::uint16_t compressor = 2;
  std::uint32_t chunk_size = 50'000;
  std::vector<std::uint32_t> variable_chunks;  // point counts when chunk_size is 0xFFFFFFFF
  bool table_offset_at_end = false;            // -1 at the start, the offset in the last 8 bytes
};

// The LAZ file of a plain LAS file of point format 0 to 3 (point-wise) or 6
// to 8 (layered) without variable length records.
inline std::string laz_from_las(const std::string& las, const LazOptions& o = {}) {
  auto get16 = [&](std::size_t at) {
    return u16(reinterpret_cast<const std::uint8_t*>(las.data()) + at);
  };
  std::uint32_t data_offset, count;
  std::memcpy(&data_offset, las.data() + 96, 4);
  std::memcpy(&count, las.data() + 107, 4);
  // LAS 1.4 headers, 375 bytes long, may leave the old 32-bit count at zero and hold a 64-bit one
  // at offset 247; its low half is enough here.
  if (count == 0 && get16(94) >= 375) std::memcpy(&count, las.data() + 247, 4);
  const std::uint8_t format = static_cast<std::uint8_t>(las[104]);
  const std::uint16_t record_length = get16(105);
  const std::uint16_t header_size = get16(94);
  const bool layered = format >= 6;
  const bool gps = format == 1 || format == 3;
  const bool rgb = format == 2 || format == 3;
  const std::size_t own = 20 + (gps ? 8 : 0) + (rgb ? 6 : 0);
  struct It {
    std::uint16_t type, size, version;
  };
  // The items are listed in the order their bytes take in the record, because the decoder adds up
  // the sizes to find each offset. Format 3 with 40-byte records yields sizes 20, 8, 6 and 6.
  std::vector<It> items{{6, 20, 2}};
  if (gps) items.push_back({7, 8, 2});
  if (rgb) items.push_back({8, 6, 2});
  if (record_length > own) items.push_back({0, static_cast<std::uint16_t>(record_length - own), 2});
  if (layered) {
    items = {{10, 30, 3}};
    if (format == 7) items.push_back({11, 6, 3});
    if (format == 8 || format == 10) items.push_back({12, 8, 3});
    if (format >= 9) items.push_back({13, 29, 3});
  }

  std::string payload(34 + 6 * items.size(), '\0');
  auto put = [](std::string& s, std::size_t at, auto v) {
    std::memcpy(s.data() + at, &v, sizeof v);
  };
  put(payload, 0, layered ? std::uint16_t{3} : o.compressor);
  payload[4] = 3;
  payload[5] = 4;
  put(payload, 12, o.chunk_size);
  put(payload, 16, std::int64_t{-1});
  put(payload, 24, std::int64_t{-1});
  put(payload, 32, static_cast<std::uint16_t>(items.size()));
  for (std::size_t i = 0; i < items.size(); ++i) {
    put(payload, 34 + 6 * i, items[i].type);
    put(payload, 36 + 6 * i, items[i].size);
    put(payload, 38 + 6 * i, items[i].version);
  }
  // The VLR header is 54 bytes: the user id starts at 2, the record id is at 18 and the payload
  // length at 20, and the description stays blank.
  std::string vlr(54, '\0');
  std::memcpy(vlr.data() + 2, "laszip encoded", 14);
  put(vlr, 18, std::uint16_t{22204});
  put(vlr, 20, static_cast<std::uint16_t>(payload.size()));

  // Only the header is copied from the source and the single VLR follows it, so the offset to the
  // points and the VLR count are rewritten below.
  std::string out = las.substr(0, header_size) + vlr + payload;
  const auto points_at = static_cast<std::uint32_t>(out.size());
  put(out, 96, points_at);
  put(out, 100, std::uint32_t{1});
  // LAZ marks compressed points by the top bit of the format byte, so format 3 is stored as 0x83.
  out[104] = static_cast<char>(format | 0x80);

  const auto* records = reinterpret_cast<const std::uint8_t*>(las.data()) + data_offset;
  std::vector<std::uint32_t> sizes;
  // Compressor 1 puts all points into one chunk and has no table. Otherwise 120000 points in
  // chunks of 50000 give 50000, 50000 and 20000; chunk_size must be above zero for the loop to
  // advance.
  if (o.compressor == 1) {
    sizes.push_back(count);
  } else if (o.chunk_size == 0xFFFFFFFFu) {
    sizes = o.variable_chunks;
  } else {
    for (std::uint32_t at = 0; at < count; at += o.chunk_size)
      sizes.push_back(std::min(o.chunk_size, count - at));
  }
  // Reserves the eight bytes at points_at for the offset of the chunk table, which is known only
  // once all chunks are written.
  if (o.compressor != 1) out.append(8, '\0');
  std::vector<std::uint32_t> bytes;
  std::size_t first = 0;
  for (std::uint32_t n : sizes) {
    const auto chunk =
        layered ? encode_layered_chunk(records + first * record_length, n, format, record_length)
                : encode_pointwise_chunk(records + first * record_length, n, format, record_length);
    out.append(reinterpret_cast<const char*>(chunk.data()), chunk.size());
    bytes.push_back(static_cast<std::uint32_t>(chunk.size()));
    // Chunks hold different numbers of points, so the start of the next one is the running sum of
    // those before it.
    first += n;
  }
  if (o.compressor == 1) return out;
  const std::int64_t table_at = static_cast<std::int64_t>(out.size());
  // Fills the reserved bytes with the table's position, or with -1, which sends the reader to the
  // last eight bytes of the file, where the offset is then appended after the table.
  put(out, points_at, o.table_offset_at_end ? std::int64_t{-1} : table_at);
  const std::string table = encode_chunk_table(sizes, bytes, o.chunk_size == 0xFFFFFFFFu);
  out += table;
  if (o.table_offset_at_end) out.append(reinterpret_cast<const char*>(&table_at), 8);
  return out;
}

}  // namespace dorvek::laz::test
