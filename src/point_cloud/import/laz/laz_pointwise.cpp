/*
 * Decodes one chunk of point-wise LAZ records by handing each record's bytes to a list of item
 * decoders. set_items builds that list and the byte offset of each item, and must come before the
 * first next. The first next copies a raw record, seeds the items with it and only then starts the
 * arithmetic decoder; later calls let the items decode in list order. All items draw from the one
 * decoder, so a symbol too many or too few in one item garbles what follows. Items keep their last
 * values between calls, so records come only in sequence.
 */
#include "src/point_cloud/import/laz/laz_pointwise.hpp"

#include <array>
#include <cstring>

namespace dorvek::laz {

namespace {

std::uint16_t u16_at(const std::uint8_t* p) {
  std::uint16_t v;
  std::memcpy(&v, p, 2);
  return v;
}
void put_u16(std::uint8_t* p, std::uint16_t v) { std::memcpy(p, &v, 2); }
std::int32_t i32_at(const std::uint8_t* p) {
  std::int32_t v;
  std::memcpy(&v, p, 4);
  return v;
}
void put_i32(std::uint8_t* p, std::int32_t v) { std::memcpy(p, &v, 4); }

// The sum goes through unsigned so that it wraps modulo 2^32, where signed overflow would be
// undefined: 2147483647 plus 1 gives -2147483648. The encoder takes its differences the same way,
// so a wrapped difference still leads back to the exact coordinate.
std::int32_t wrap_add(std::int32_t a, std::int32_t b) {
  return static_cast<std::int32_t>(static_cast<std::uint32_t>(a) + static_cast<std::uint32_t>(b));
}
// The 32-bit difference is widened with its sign before the unsigned sum, so -1 steps back by one
// instead of adding 4294967295.
std::int64_t wrap_add(std::int64_t a, std::int32_t b) {
  return static_cast<std::int64_t>(static_cast<std::uint64_t>(a) +
                                   static_cast<std::uint64_t>(std::int64_t{b}));
}

// The 20-byte core record: x, y, z, intensity, the return byte,
// classification, scan angle, user data and point source.
class Point10 final : public PointwiseItem {
 public:
  explicit Point10(ArithmeticDecoder& dec)
      : dec_(dec),
        changed_(64),
        intensity_(dec, 16, 4),
        point_source_(dec, 16),
        dx_(dec, 32, 2),
        dy_(dec, 32, 22),
        z_(dec, 32, 20) {
    scan_angle_[0] = scan_angle_[1] = SymbolModel(256);
  }

  void init(const std::uint8_t* item) override {
    for (int i = 0; i < 16; ++i) {
      x_median_[i] = Median5{};
      y_median_[i] = Median5{};
      last_intensity_[i] = 0;
      last_height_[i / 2] = 0;
    }
    changed_.reset();
    intensity_.reset();
    scan_angle_[0].reset();
    scan_angle_[1].reset();
    point_source_.reset();
    // Fresh models are reset ones; dropping them frees the unused.
    for (LazyModels* models : {&bit_byte_, &classification_, &user_data_})
      for (std::unique_ptr<SymbolModel>& m : *models) m.reset();
    dx_.reset();
    dy_.reset();
    z_.reset();
    std::memcpy(last_, item, 20);
    // The intensity is predicted from the last one of the same return kind,
    // which a chunk starts at zero.
    last_[12] = last_[13] = 0;
  }

  // The change mask comes first, then the return byte, because the predictors and some models of
  // the later fields depend on it. last_ is both the previous record and the one being built, so a
  // field other than intensity whose bit is clear simply keeps its old value.
  void read(std::uint8_t* item) override {
    const std::uint32_t changed = dec_.decode_symbol(changed_);
    std::uint32_t m = 0;
    std::uint32_t l = 0;
    std::uint32_t n = 0;
    if (changed != 0) {
      if (changed & 32)
        last_[14] = static_cast<std::uint8_t>(dec_.decode_symbol(model(bit_byte_, last_[14])));
      const std::uint32_t r = last_[14] & 7;
      n = (last_[14] >> 3) & 7;
      m = kNumberReturnMap[n][r];
      l = kNumberReturnLevel[n][r];
      if (changed & 16) {
        // Each predictor m has its own last intensity, but there are only four contexts, so m from
        // 3 upwards shares the last one.
        const auto v =
            static_cast<std::uint16_t>(intensity_.decompress(last_intensity_[m], m < 3 ? m : 3));
        last_intensity_[m] = v;
      }
      // Stored even when the intensity bit is clear: a new return byte may have switched the
      // predictor, and last_ would then still hold the intensity of another one.
      put_u16(last_ + 12, last_intensity_[m]);
      if (changed & 8)
        last_[15] =
            static_cast<std::uint8_t>(dec_.decode_symbol(model(classification_, last_[15])));
      if (changed & 4) {
        // Bit 6 of the return byte chooses between the two models. The sum wraps to a byte: a
        // previous 250 and a symbol of 9 give 259, stored as 3.
        const std::uint32_t v = dec_.decode_symbol(scan_angle_[(last_[14] >> 6) & 1]);
        last_[16] = fold_u8(static_cast<std::int32_t>(v + last_[16]));
      }
      if (changed & 2)
        last_[17] = static_cast<std::uint8_t>(dec_.decode_symbol(model(user_data_, last_[17])));
      if (changed & 1)
        put_u16(last_ + 18,
                static_cast<std::uint16_t>(point_source_.decompress(u16_at(last_ + 18))));
    } else {
      // The return byte did not change, so m is the same as for the record before and last_
      // already holds last_intensity_[m]. Right after init both are zero, which this branch relies
      // on.
      const std::uint32_t r = last_[14] & 7;
      n = (last_[14] >> 3) & 7;
      m = kNumberReturnMap[n][r];
      l = kNumberReturnLevel[n][r];
    }
    const std::int32_t dx = dx_.decompress(x_median_[m].get(), n == 1);
    put_i32(last_, wrap_add(i32_at(last_), dx));
    x_median_[m].add(dx);
    // The size class of the x difference picks the context for y: k is rounded down to even,
    // capped at 20, and one is added for a single return. With n = 1, k = 7 gives context 7 and k
    // = 25 gives 21, the last of the 22.
    unsigned k = dx_.k();
    const std::int32_t dy =
        dy_.decompress(y_median_[m].get(), (n == 1) + (k < 20 ? (k & ~1u) : 20));
    put_i32(last_ + 4, wrap_add(i32_at(last_ + 4), dy));
    y_median_[m].add(dy);
    // Height uses the mean of both size classes, capped at 18 to stay within 20 contexts. Classes
    // 9 and 12 give 10, so context 10, or 11 for a single return. Both x and y must have been
    // decoded by now.
    k = (dx_.k() + dy_.k()) / 2;
    // The prediction is the last height at the same level l, which starts a chunk at zero and not
    // at the first record's height.
    last_height_[l] = z_.decompress(last_height_[l], (n == 1) + (k < 18 ? (k & ~1u) : 18));
    put_i32(last_ + 8, last_height_[l]);
    std::memcpy(item, last_, 20);
  }

 private:
  // Models by the previous value, made on first use as most values never occur.
  using LazyModels = std::array<std::unique_ptr<SymbolModel>, 256>;
  static SymbolModel& model(LazyModels& models, std::uint8_t previous) {
    std::unique_ptr<SymbolModel>& m = models[previous];
    if (!m) m = std::make_unique<SymbolModel>(256);
    return *m;
  }

  ArithmeticDecoder& dec_;
  SymbolModel changed_;
  IntegerDecompressor intensity_;
  SymbolModel scan_angle_[2];
  IntegerDecompressor point_source_;
  LazyModels bit_byte_, classification_, user_data_;
  IntegerDecompressor dx_, dy_, z_;
  Median5 x_median_[16], y_median_[16];
  std::uint16_t last_intensity_[16] = {};
  std::int32_t last_height_[8] = {};
  std::uint8_t last_[20] = {};
};

// GPS time: a double coded as its 64-bit pattern, in up to four interleaved
// sequences, each predicted from its last difference and a multiplier of it.
class GpsTime11 final : public PointwiseItem {
 public:
  // Symbols 0 to 500 of multi_ are the multipliers themselves, 501 to 510 stand for -1 to -10, 511
  // is an unchanged time, 512 a new sequence, and 513 to 515 a switch by one to three sequences.
  static constexpr std::int32_t kMulti = 500;
  static constexpr std::int32_t kMultiMinus = -10;
  static constexpr std::uint32_t kUnchanged = kMulti - kMultiMinus + 1;
  static constexpr std::uint32_t kCodeFull = kMulti - kMultiMinus + 2;
  static constexpr std::uint32_t kTotal = kMulti - kMultiMinus + 6;

  explicit GpsTime11(ArithmeticDecoder& dec)
      : dec_(dec), multi_(kTotal), zero_diff_(6), ic_(dec, 32, 9) {}

  // Only sequence 0 starts from the first record's time; the other three hold zero until a new
  // sequence is placed in them.
  void init(const std::uint8_t* item) override {
    last_ = next_ = 0;
    for (int i = 0; i < 4; ++i) {
      last_diff_[i] = 0;
      extreme_[i] = 0;
      last_time_[i] = 0;
    }
    multi_.reset();
    zero_diff_.reset();
    ic_.reset();
    std::memcpy(&last_time_[0], item, 8);
  }

  // The bound on the loop ends it even if the data yields nothing but switch symbols; the current
  // sequence's time is then stored as it stands.
  void read(std::uint8_t* item) override {
    // At most four sequence switches precede a value.
    for (int hop = 0; hop < 8 && !read_one(); ++hop) {
    }
    std::memcpy(item, &last_time_[last_], 8);
  }

 private:
  // False when the coder switched to another sequence and the value follows.
  bool read_one() {
    // Without a difference to multiply, the six-symbol model is used: 0 repeats the time, 1
    // carries a difference that also becomes last_diff_, 2 starts a sequence and 3 to 5 switch.
    // From sequence 3, symbol 4 leads to (3 + 4 - 2) & 3 = 1.
    if (last_diff_[last_] == 0) {
      const std::uint32_t multi = dec_.decode_symbol(zero_diff_);
      if (multi == 1) {
        last_diff_[last_] = ic_.decompress(0, 0);
        last_time_[last_] = wrap_add(last_time_[last_], last_diff_[last_]);
        extreme_[last_] = 0;
      } else if (multi == 2) {
        start_sequence();
      } else if (multi > 2) {
        last_ = (last_ + multi - 2) & 3;
        return false;
      }
      return true;
    }
    // Symbol 511 matches none of the branches below, so the time stays as it is and counts as
    // decoded. For multiplier 1, last_diff_ is kept and not replaced by the difference just
    // decoded.
    const std::uint32_t multi = dec_.decode_symbol(multi_);
    if (multi == 1) {
      last_time_[last_] = wrap_add(last_time_[last_], ic_.decompress(last_diff_[last_], 1));
      extreme_[last_] = 0;
    } else if (multi < kUnchanged) {
      std::int32_t diff;
      if (multi == 0) {
        diff = ic_.decompress(0, 7);
        extreme(diff);
      } else if (multi < static_cast<std::uint32_t>(kMulti)) {
        diff = ic_.decompress(times(static_cast<std::int32_t>(multi)), multi < 10 ? 2 : 3);
      } else if (multi == static_cast<std::uint32_t>(kMulti)) {
        diff = ic_.decompress(times(kMulti), 4);
        extreme(diff);
      } else {
        // Symbol 503 gives 500 - 503 = -3, a prediction of three times the last difference
        // backwards. Symbol 510 gives -10, the limit, and counts as an extreme jump.
        const std::int32_t negative = kMulti - static_cast<std::int32_t>(multi);
        if (negative > kMultiMinus) {
          diff = ic_.decompress(times(negative), 5);
        } else {
          diff = ic_.decompress(times(kMultiMinus), 6);
          extreme(diff);
        }
      }
      last_time_[last_] = wrap_add(last_time_[last_], diff);
    } else if (multi == kCodeFull) {
      start_sequence();
    } else if (multi > kCodeFull) {
      last_ = (last_ + multi - kCodeFull) & 3;
      return false;
    }
    return true;
  }

  std::int32_t times(std::int32_t multi) const {
    return static_cast<std::int32_t>(static_cast<std::uint32_t>(multi) *
                                     static_cast<std::uint32_t>(last_diff_[last_]));
  }
  // A jump far from the prediction becomes the new difference only when it
  // repeats, so that one outlier does not spoil the prediction.
  void extreme(std::int32_t diff) {
    // The counter returns to zero on a multiplier of 1 or a new difference, while other
    // multipliers short of the limits leave it alone. The fourth extreme jump counted this way
    // takes over as last_diff_.
    if (++extreme_[last_] > 3) {
      last_diff_[last_] = diff;
      extreme_[last_] = 0;
    }
  }
  void start_sequence() {
    // next_ moves round the four slots, so a fifth sequence overwrites the first. The upper 32
    // bits are predicted from the sequence still current, which is why last_ moves only after they
    // are decoded.
    next_ = (next_ + 1) & 3;
    const auto high = static_cast<std::uint32_t>(
        ic_.decompress(static_cast<std::int32_t>(last_time_[last_] >> 32), 8));
    const std::uint32_t low = dec_.read_int();
    last_time_[next_] = static_cast<std::int64_t>((std::uint64_t{high} << 32) | low);
    last_ = next_;
    last_diff_[last_] = 0;
    extreme_[last_] = 0;
  }

  ArithmeticDecoder& dec_;
  SymbolModel multi_, zero_diff_;
  IntegerDecompressor ic_;
  unsigned last_ = 0, next_ = 0;
  std::int32_t last_diff_[4] = {};
  std::int32_t extreme_[4] = {};
  std::int64_t last_time_[4] = {};
};

// Red, green and blue as u16; each byte coded only when it changed, green
// and blue predicted from red's change.
class Rgb12 final : public PointwiseItem {
 public:
  explicit Rgb12(ArithmeticDecoder& dec) : dec_(dec), used_(128) {
    for (SymbolModel& m : diff_) m = SymbolModel(256);
  }

  void init(const std::uint8_t* item) override {
    used_.reset();
    for (SymbolModel& m : diff_) m.reset();
    for (int i = 0; i < 3; ++i) last_[i] = u16_at(item + 2 * i);
  }

  void read(std::uint8_t* item) override {
    std::uint16_t v[3];
    // Bits 0 to 5 tell whether the low and high bytes of red, green and blue changed, in that
    // order; bit 6 tells that the three values are not all equal.
    const std::uint32_t sym = dec_.decode_symbol(used_);
    const auto corr = [&](int i) {
      return static_cast<std::int32_t>(dec_.decode_symbol(diff_[i]));
    };
    v[0] = (sym & 1) ? fold_u8(corr(0) + (last_[0] & 255)) : (last_[0] & 0xFF);
    if (sym & 2)
      v[0] |= static_cast<std::uint16_t>(fold_u8(corr(1) + (last_[0] >> 8)) << 8);
    else
      v[0] |= last_[0] & 0xFF00;
    if (sym & 64) {
      std::int32_t diff = (v[0] & 0xFF) - (last_[0] & 0xFF);
      // Green is expected to move as red did: if red's low byte went from 100 to 120, a green byte
      // of 250 is predicted as 270, clamped to 255, and the symbol is then added modulo 256.
      v[1] = (sym & 4) ? fold_u8(corr(2) + clamp_u8(diff + (last_[1] & 255))) : (last_[1] & 0xFF);
      if (sym & 16) {
        // Blue follows the mean of the red and green changes, so 20 and 5 give 12. Both low bytes
        // are decoded before the high ones, as the encoder writes them.
        diff = (diff + ((v[1] & 0xFF) - (last_[1] & 0xFF))) / 2;
        v[2] = fold_u8(corr(4) + clamp_u8(diff + (last_[2] & 255)));
      } else {
        v[2] = last_[2] & 0xFF;
      }
      diff = (v[0] >> 8) - (last_[0] >> 8);
      if (sym & 8)
        v[1] |=
            static_cast<std::uint16_t>(fold_u8(corr(3) + clamp_u8(diff + (last_[1] >> 8))) << 8);
      else
        v[1] |= last_[1] & 0xFF00;
      if (sym & 32) {
        diff = (diff + ((v[1] >> 8) - (last_[1] >> 8))) / 2;
        v[2] |=
            static_cast<std::uint16_t>(fold_u8(corr(5) + clamp_u8(diff + (last_[2] >> 8))) << 8);
      } else {
        v[2] |= last_[2] & 0xFF00;
      }
    } else {
      // With bit 6 clear, green and blue copy red and no symbols follow for them, whatever bits 2
      // to 5 say.
      v[1] = v[2] = v[0];
    }
    for (int i = 0; i < 3; ++i) {
      last_[i] = v[i];
      put_u16(item + 2 * i, v[i]);
    }
  }

 private:
  ArithmeticDecoder& dec_;
  SymbolModel used_;
  SymbolModel diff_[6];
  std::uint16_t last_[3] = {};
};

// Extra bytes, each the previous one plus a coded difference.
class Bytes final : public PointwiseItem {
 public:
  Bytes(ArithmeticDecoder& dec, std::size_t count)
      : dec_(dec), models_(count, SymbolModel(256)), last_(count) {}

  void init(const std::uint8_t* item) override {
    for (SymbolModel& m : models_) m.reset();
    std::memcpy(last_.data(), item, last_.size());
  }

  void read(std::uint8_t* item) override {
    for (std::size_t i = 0; i < last_.size(); ++i) {
      // Each byte position has its own model, and the sum wraps: 250 plus 10 is stored as 4.
      last_[i] = fold_u8(last_[i] + static_cast<std::int32_t>(dec_.decode_symbol(models_[i])));
      item[i] = last_[i];
    }
  }

 private:
  ArithmeticDecoder& dec_;
  std::vector<SymbolModel> models_;
  std::vector<std::uint8_t> last_;
};

}  // namespace

// The items hold references to dec_, so this object must stay where it is once set_items has built
// them.
PointwiseDecompressor::PointwiseDecompressor(ByteSource& source) : input_(source), dec_(input_) {}

// Items lie end to end, so sizes 20, 8 and 6 give offsets 0, 20 and 28 and a record of 34 bytes. A
// refusal can leave the list partly built, so next must not follow it.
std::expected<void, std::string> PointwiseDecompressor::set_items(std::span<const Item> items) {
  items_.clear();
  offsets_.clear();
  record_size_ = 0;
  for (const Item& item : items) {
    const auto type = static_cast<ItemType>(item.type);
    if (item.version != 2)
      return std::unexpected("point-wise LASzip item of type " + std::to_string(item.type) +
                             " version " + std::to_string(item.version) +
                             " is not supported (only version 2)");
    if (type == ItemType::Point10)
      items_.push_back(std::make_unique<Point10>(dec_));
    else if (type == ItemType::GpsTime11)
      items_.push_back(std::make_unique<GpsTime11>(dec_));
    else if (type == ItemType::Rgb12)
      items_.push_back(std::make_unique<Rgb12>(dec_));
    else if (type == ItemType::Byte)
      items_.push_back(std::make_unique<Bytes>(dec_, item.size));
    else
      return std::unexpected("point-wise LASzip item type " + std::to_string(item.type) +
                             " is not supported");
    offsets_.push_back(record_size_);
    record_size_ += item.size;
  }
  return {};
}

std::expected<void, std::string> PointwiseDecompressor::next(std::uint8_t* record) {
  if (!started_) {
    started_ = true;
    // The raw record lies ahead of the coded bytes, so dec_.init() has to wait until it has been
    // taken from input_.
    if (!input_.read(record, record_size_)) return std::unexpected(input_.error());
    for (std::size_t i = 0; i < items_.size(); ++i) items_[i]->init(record + offsets_[i]);
    dec_.init();
  } else {
    for (std::size_t i = 0; i < items_.size(); ++i) items_[i]->read(record + offsets_[i]);
  }
  // The items' read methods return no errors, so a failed input shows only here, after the whole
  // record was decoded; its contents are then meaningless.
  if (input_.failed()) return std::unexpected(input_.error());
  return {};
}

}  // namespace dorvek::laz
