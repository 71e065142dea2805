/*
 * Decodes one chunk of layered records, one record per call to next(). The first call reads the
 * raw first record and the table of layer sizes, loads or skips each layer and readies the items;
 * later calls let the items rebuild their parts of the record in turn. The items share one context
 * number, the scanner channel: the point item writes it and the colour item follows it, so the
 * point item has to run first. set_items() comes before the first next(), because it fixes the
 * record's size and each item's offset.
 */
#include "src/point_cloud/import/laz/laz_layered.hpp"

#include <array>
#include <cstring>
#include <optional>

namespace dorvek::laz {

namespace {

// One coded layer held in memory, with its decoder.
struct Layer {
  // The input reads straight from these bytes and the decoder holds a reference to the input. A
  // started layer must therefore stay where it is, and its bytes must not be resized while the
  // other two are in use.
  std::vector<std::uint8_t> bytes;
  std::optional<BufferedInput> input;
  std::optional<ArithmeticDecoder> dec;
  bool active() const { return dec.has_value(); }
  // An empty layer gets no decoder, so active() is false both for a layer that was passed over and
  // for a wanted one whose size is 0. Callers test active() before they use dec.
  void start() {
    if (bytes.empty()) return;
    input.emplace(std::span<const std::uint8_t>(bytes));
    dec.emplace(*input);
    dec->init();
  }
  bool failed() const { return input && input->failed(); }
};

// Loads a layer's bytes when it is wanted, else passes over them.
std::expected<void, std::string> take_layer(SkippingSource& source, std::uint32_t size, bool wanted,
                                            Layer& layer) {
  // Taken down in reverse order of dependence: the decoder refers to the input, and the input to
  // the bytes.
  layer.dec.reset();
  layer.input.reset();
  layer.bytes.clear();
  if (!wanted) return source.skip(size);
  layer.bytes.resize(size);
  // read_some() may return fewer bytes than asked for, so the loop goes on until the layer is
  // full. A size of 0 reads nothing and succeeds.
  for (std::size_t at = 0; at < size;) {
    auto got = source.read_some(layer.bytes.data() + at, size - at);
    if (!got) return std::unexpected(got.error());
    if (*got == 0) return std::unexpected(std::string("a layered chunk ends inside its layers"));
    at += *got;
  }
  return {};
}

// memcpy is used because fields of a packed record need not be aligned for their type. The bytes
// are taken in the machine's own order.
std::uint16_t u16_at(const std::uint8_t* p) {
  std::uint16_t v;
  std::memcpy(&v, p, 2);
  return v;
}
std::int32_t i32_at(const std::uint8_t* p) {
  std::int32_t v;
  std::memcpy(&v, p, 4);
  return v;
}

}  // namespace

// The remaining size is 64 bits wide, so it is cut down to the buffer's size before the cast to
// size_t. A source that can seek may override this; either way the next read has to start exactly
// `size` bytes further on, or later layers are cut at the wrong place.
std::expected<void, std::string> SkippingSource::skip(std::uint64_t size) {
  std::uint8_t buf[4096];
  while (size > 0) {
    auto got = read_some(buf, static_cast<std::size_t>(std::min<std::uint64_t>(size, sizeof buf)));
    if (!got) return std::unexpected(got.error());
    if (*got == 0) return std::unexpected(std::string("a layered chunk ends inside its layers"));
    size -= *got;
  }
  return {};
}

// One item of the record, driven by LayeredDecompressor in a fixed order: load() once with as many
// sizes as layers() reports, init() once with the raw first record, then read() for each later
// record, followed by failure(). `item` points at this item's own part of the record.
class LayeredItem {
 public:
  virtual ~LayeredItem() = default;
  virtual unsigned layers() const = 0;
  virtual std::expected<void, std::string> load(SkippingSource& source,
                                                std::span<const std::uint32_t> sizes,
                                                std::uint32_t selection) = 0;
  virtual void init(const std::uint8_t* item, unsigned& context) = 0;
  virtual void read(std::uint8_t* item, unsigned& context) = 0;
  // What went wrong in the last record, if anything.
  virtual std::optional<std::string> failure() const = 0;
};

namespace {

// Fields the reader does not decode keep the chunk's first values.
class SkippedItem final : public LayeredItem {
 public:
  SkippedItem(unsigned layers, std::size_t size) : layers_(layers), first_(size) {}
  unsigned layers() const override { return layers_; }
  std::expected<void, std::string> load(SkippingSource& source,
                                        std::span<const std::uint32_t> sizes,
                                        std::uint32_t) override {
    // The layers must be passed over even though nothing is decoded from them, since the next
    // item's layers follow directly in the source.
    for (std::uint32_t s : sizes)
      if (auto r = source.skip(s); !r) return r;
    return {};
  }
  void init(const std::uint8_t* item, unsigned&) override {
    std::memcpy(first_.data(), item, first_.size());
  }
  void read(std::uint8_t* item, unsigned&) override {
    std::memcpy(item, first_.data(), first_.size());
  }
  std::optional<std::string> failure() const override { return std::nullopt; }

 private:
  unsigned layers_;
  std::vector<std::uint8_t> first_;
};

// The 30-byte record of point formats 6 to 10: x, y, z, intensity, the
// return byte (return number low, count high), the flag byte (the scanner
// channel in bits 4 and 5), then fields this reader keeps as first seen.
class Point14 final : public LayeredItem {
 public:
  // The order is that of the layers in the chunk, because load() matches sizes to layers by
  // position.
  enum { kXy, kZ, kClass, kFlags, kIntensity, kAngle, kUser, kSource, kTime, kLayers };
  unsigned layers() const override { return kLayers; }

  std::expected<void, std::string> load(SkippingSource& source,
                                        std::span<const std::uint32_t> sizes,
                                        std::uint32_t selection) override {
    for (unsigned i = 0; i < kLayers; ++i) {
      // The x, y layer is loaded whatever the selection says: it also carries the returns and the
      // channel, which pick the contexts for z and intensity and for the colour item.
      const bool wanted = i == kXy || (i == kZ && (selection & kSelectZ)) ||
                          (i == kIntensity && (selection & kSelectIntensity));
      if (auto r = take_layer(source, sizes[i], wanted, layer_[i]); !r) return r;
    }
    return {};
  }

  void init(const std::uint8_t* item, unsigned& context) override {
    for (Layer& l : layer_) l.start();
    std::memcpy(out_, item, 30);
    for (Slot& s : contexts_) s.used = false;
    // Bits 4 and 5 hold the channel, so a flag byte of 0x20 gives channel 2. It is handed on
    // through `context` before the early return below, because the colour item's init() reads it.
    current_ = (item[15] >> 4) & 3;
    context = current_;
    // A chunk of one point needs no coded points; any more need them.
    missing_ = !layer_[kXy].active();
    // Without coded points there is no decoder for the models to refer to, so none are made. This
    // is no error yet: read() is called only if a second record is wanted, and failure() reports
    // it then.
    if (missing_) return;
    Last first;
    first.x = i32_at(item);
    first.y = i32_at(item + 4);
    first.z = i32_at(item + 8);
    first.intensity = u16_at(item + 12);
    first.r = item[14] & 15;
    first.n = item[14] >> 4;
    start_context(current_, first);
  }

  void read(std::uint8_t* item, unsigned& context) override {
    if (missing_) {
      std::memcpy(item, out_, 30);
      return;
    }
    ArithmeticDecoder& xy = *layer_[kXy].dec;
    Context* c = &*contexts_[current_].models;
    Last* last = &contexts_[current_].last;
    // Picks one of eight models from the previous point: 1 for a first return, 2 for a last
    // return, 4 if its time had changed. A single return (r = 1, n = 1) without a time change
    // gives 1 + 2 = 3. It is worked out before any channel switch, so it describes the channel
    // being left.
    const unsigned lpr =
        (last->r == 1 ? 1 : 0) + (last->r >= last->n ? 2 : 0) + (last->gps_change ? 4 : 0);
    const std::uint32_t changed = xy.decode_symbol(c->changed[lpr]);
    if (changed & 64) {
      // The symbol is 0 to 2 and counts the steps beyond the next channel, so the result always
      // differs from the current one: from channel 2, symbol 1 gives (2 + 1 + 1) % 4 = 0.
      const unsigned channel = (current_ + xy.decode_symbol(c->channel) + 1) % 4;
      // Only a channel's first point in the chunk seeds it from the channel being left. A channel
      // seen before resumes with its own models and last point.
      if (!contexts_[channel].used) start_context(channel, *last);
      current_ = channel;
      c = &*contexts_[current_].models;
      last = &contexts_[current_].last;
    }
    const bool gps_change = (changed & 16) != 0;
    // Read after the switch, so the return numbers are predicted from the last point of the new
    // channel.
    const unsigned last_n = last->n;
    const unsigned last_r = last->r;
    unsigned n = last_n;
    if (changed & 4) n = xy.decode_symbol(lazy(c->number_of_returns[last_n], 16));
    unsigned r = last_r;
    // The low two bits say how the return number moves: 0 keeps it, 1 adds one, 2 takes one off
    // (adding 15 modulo 16) and 3 codes it explicitly.
    switch (changed & 3) {
      case 1: r = (last_r + 1) % 16; break;
      case 2: r = (last_r + 15) % 16; break;
      case 3:
        // With an unchanged time the symbol is an offset less 2. Its 13 values cover offsets 2 to
        // 14, leaving out 0, +1 and -1 (15), which the other cases already express.
        r = gps_change ? xy.decode_symbol(lazy(c->return_number[last_r], 16))
                       : (last_r + xy.decode_symbol(c->return_gps_same) + 2) % 16;
        break;
      default: break;
    }
    last->n = static_cast<std::uint8_t>(n);
    last->r = static_cast<std::uint8_t>(r);
    // From here on the new n and r choose the contexts. The kind is 0 to 5, so with the time bit
    // idx runs from 0 to 11 and fits the twelve medians.
    const unsigned m = kReturnKind14[n][r];
    const unsigned l = return_level14(n, r);
    const unsigned cpr = (r == 1 ? 2 : 0) + (r >= n ? 1 : 0);
    const unsigned idx = (m << 1) | (gps_change ? 1 : 0);
    // The median of recent steps in the same situation predicts this step; it is a difference from
    // the last point, not a coordinate.
    const std::int32_t dx = c->dx.decompress(c->x_median[idx].get(), n == 1);
    // Added as unsigned numbers so that a sum beyond 32 bits wraps, where signed overflow would be
    // undefined.
    last->x = static_cast<std::int32_t>(static_cast<std::uint32_t>(last->x) +
                                        static_cast<std::uint32_t>(dx));
    c->x_median[idx].add(dx);
    unsigned k = c->dx.k();
    // The size class of dx, made even and capped at 20, leaves the lowest bit free for the
    // single-return flag. Class 7 with n = 1 gives 6 + 1 = 7; the highest context is 21, hence the
    // 22 contexts of dy.
    const std::int32_t dy =
        c->dy.decompress(c->y_median[idx].get(), (n == 1) + (k < 20 ? (k & ~1u) : 20));
    last->y = static_cast<std::int32_t>(static_cast<std::uint32_t>(last->y) +
                                        static_cast<std::uint32_t>(dy));
    c->y_median[idx].add(dy);
    if (layer_[kZ].active()) {
      // z takes the mean of the two size classes just decoded, so x and y must come first. Classes
      // 7 and 10 give 8. The cap of 18 plus the flag matches its 20 contexts.
      k = (c->dx.k() + c->dy.k()) / 2;
      // Unlike x and y, z is predicted directly from the last height at the same return level, so
      // the result is the new value and not a step.
      last->z = c->z.decompress(c->last_z[l], (n == 1) + (k < 18 ? (k & ~1u) : 18));
      c->last_z[l] = last->z;
    }
    if (layer_[kIntensity].active()) {
      // cpr is 0 to 3 and the time bit doubles it, which fills the eight remembered intensities.
      // The models themselves are chosen by cpr alone.
      const unsigned at = (cpr << 1) | (gps_change ? 1 : 0);
      last->intensity =
          static_cast<std::uint16_t>(c->intensity.decompress(c->last_intensity[at], cpr));
      c->last_intensity[at] = last->intensity;
    }
    // out_ begins as the first record and only the decoded fields are overwritten, so bytes 16 to
    // 29 keep their first values. An undecoded z or intensity also stays as first seen, because
    // each channel's seed carries it on.
    std::memcpy(out_, &last->x, 4);
    std::memcpy(out_ + 4, &last->y, 4);
    std::memcpy(out_ + 8, &last->z, 4);
    std::memcpy(out_ + 12, &last->intensity, 2);
    out_[14] = static_cast<std::uint8_t>(r | (n << 4));
    // Only the channel bits are replaced: flags 0x13 with channel 2 become 0x03 | 0x20 = 0x23.
    out_[15] = static_cast<std::uint8_t>((out_[15] & 0xCF) | (current_ << 4));
    std::memcpy(item, out_, 30);
    // Stored last, for the model choice of the next record.
    last->gps_change = gps_change;
    context = current_;
  }

  std::optional<std::string> failure() const override {
    if (missing_) return "a layered chunk of several points has no coded points";
    for (const Layer& l : layer_)
      if (l.failed()) return "a compressed layer ends before its last point";
    return std::nullopt;
  }

 private:
  struct Last {
    std::int32_t x = 0, y = 0, z = 0;
    std::uint16_t intensity = 0;
    std::uint8_t r = 0, n = 0;
    bool gps_change = false;
  };
  // The models of one scanner channel, made on its first point.
  struct Context {
    Context(ArithmeticDecoder& xy, ArithmeticDecoder& z_dec, ArithmeticDecoder& i_dec)
        : channel(3),
          return_gps_same(13),
          dx(xy, 32, 2),
          dy(xy, 32, 22),
          z(z_dec, 32, 20),
          intensity(i_dec, 16, 4) {
      for (SymbolModel& m : changed) m = SymbolModel(128);
    }
    SymbolModel changed[8];
    SymbolModel channel;
    std::array<std::unique_ptr<SymbolModel>, 16> number_of_returns, return_number;
    SymbolModel return_gps_same;
    IntegerDecompressor dx, dy, z, intensity;
    // One median per pair of return kind and time bit, as indexed by idx in read().
    Median5 x_median[12], y_median[12];
    std::int32_t last_z[8] = {};
    std::uint16_t last_intensity[8] = {};
  };
  struct Slot {
    bool used = false;
    std::unique_ptr<Context> models;
    Last last;
  };

  // Makes a model on its first use. A new model starts in the same state whenever it is made, so
  // the delay changes no decoded value and saves building 32 models per channel.
  static SymbolModel& lazy(std::unique_ptr<SymbolModel>& m, std::uint32_t symbols) {
    if (!m) m = std::make_unique<SymbolModel>(symbols);
    return *m;
  }

  // A channel's models start afresh, predicting from `seed`.
  void start_context(unsigned channel, const Last& seed) {
    Slot& s = contexts_[channel];
    // Layers without bytes are never decoded; their decoders stand in idle.
    ArithmeticDecoder& z = layer_[kZ].active() ? *layer_[kZ].dec : *layer_[kXy].dec;
    ArithmeticDecoder& in =
        layer_[kIntensity].active() ? *layer_[kIntensity].dec : *layer_[kXy].dec;
    s.models = std::make_unique<Context>(*layer_[kXy].dec, z, in);
    for (std::int32_t& v : s.models->last_z) v = seed.z;
    for (std::uint16_t& v : s.models->last_intensity) v = seed.intensity;
    s.last = seed;
    // A new channel starts as if its time had not changed, whatever the seeding point said.
    s.last.gps_change = false;
    s.used = true;
  }

  Layer layer_[kLayers];
  std::array<Slot, 4> contexts_;
  unsigned current_ = 0;
  bool missing_ = false;
  std::uint8_t out_[30] = {};
};

// Red, green and blue (and a near infrared value that is passed over) per
// scanner channel, coded as the point-wise colour is.
class Rgb14 final : public LayeredItem {
 public:
  Rgb14(bool nir, std::size_t size) : nir_(nir), first_(size) {}
  unsigned layers() const override { return nir_ ? 2 : 1; }

  std::expected<void, std::string> load(SkippingSource& source,
                                        std::span<const std::uint32_t> sizes,
                                        std::uint32_t selection) override {
    if (auto r = take_layer(source, sizes[0], (selection & kSelectRgb) != 0, layer_); !r) return r;
    // The near infrared layer is passed over whatever the selection, which leaves the source at
    // the next item's layers.
    if (nir_) return source.skip(sizes[1]);
    return {};
  }

  void init(const std::uint8_t* item, unsigned& context) override {
    layer_.start();
    std::memcpy(first_.data(), item, first_.size());
    for (Slot& s : contexts_) s.used = false;
    // The point item's init() has already set the channel.
    current_ = context;
    std::array<std::uint16_t, 3> rgb{u16_at(item), u16_at(item + 2), u16_at(item + 4)};
    start_context(current_, rgb);
  }

  void read(std::uint8_t* item, unsigned& context) override {
    if (context != current_ && layer_.active()) {
      // How LASzip carries a colour over to another scanner channel could
      // not be confirmed against another decoder; such chunks are refused
      // rather than given colours that may be wrong.
      switched_ = true;
    }
    if (context != current_) {
      // Copied before current_ moves on, since the seed is the colour of the channel being left.
      // Without a colour layer this carries the first colour to every channel.
      const std::array<std::uint16_t, 3> seed = contexts_[current_].last;
      current_ = context;
      if (!contexts_[current_].used) start_context(current_, seed);
    }
    Slot& s = contexts_[current_];
    // Fills in the bytes after the three colours from the first record; the colours are then
    // written over the front.
    std::memcpy(item, first_.data(), first_.size());
    if (layer_.active()) decode(*layer_.dec, s);
    for (int i = 0; i < 3; ++i) std::memcpy(item + 2 * i, &s.last[i], 2);
  }

  std::optional<std::string> failure() const override {
    if (switched_) return "colours coded across scanner channels are not supported";
    if (layer_.failed()) return "a compressed layer ends before its last point";
    return std::nullopt;
  }

 private:
  struct Slot {
    bool used = false;
    std::unique_ptr<SymbolModel> used_bytes;
    std::unique_ptr<std::array<SymbolModel, 6>> diff;
    std::array<std::uint16_t, 3> last{};
  };

  void start_context(unsigned channel, const std::array<std::uint16_t, 3>& seed) {
    Slot& s = contexts_[channel];
    s.used_bytes = std::make_unique<SymbolModel>(128);
    s.diff = std::make_unique<std::array<SymbolModel, 6>>();
    for (SymbolModel& m : *s.diff) m = SymbolModel(256);
    s.last = seed;
    s.used = true;
  }

  // The first symbol holds flags: 1 and 2 for a change in red's low and high byte, 4 and 8 for
  // green's, 16 and 32 for blue's, and 64 if green and blue are coded apart from red. Each
  // corrector read moves the decoder on, so the order must stay red low, red high, green low, blue
  // low, green high, blue high.
  static void decode(ArithmeticDecoder& dec, Slot& s) {
    const std::array<std::uint16_t, 3> last = s.last;
    std::uint16_t v[3];
    const std::uint32_t sym = dec.decode_symbol(*s.used_bytes);
    const auto corr = [&](int i) {
      return static_cast<std::int32_t>(dec.decode_symbol((*s.diff)[i]));
    };
    v[0] = (sym & 1) ? fold_u8(corr(0) + (last[0] & 255)) : (last[0] & 0xFF);
    if (sym & 2)
      v[0] |= static_cast<std::uint16_t>(fold_u8(corr(1) + (last[0] >> 8)) << 8);
    else
      v[0] |= last[0] & 0xFF00;
    if (sym & 64) {
      // Green's byte is predicted to move as far as red's did, so red has to be complete first.
      std::int32_t diff = (v[0] & 0xFF) - (last[0] & 0xFF);
      v[1] = (sym & 4) ? fold_u8(corr(2) + clamp_u8(diff + (last[1] & 255))) : (last[1] & 0xFF);
      if (sym & 16) {
        // Blue follows the mean of the steps of red and green: steps of 10 and 13 give 23 / 2 =
        // 11. The division rounds towards zero, so a shift would differ for negative sums.
        diff = (diff + ((v[1] & 0xFF) - (last[1] & 0xFF))) / 2;
        v[2] = fold_u8(corr(4) + clamp_u8(diff + (last[2] & 255)));
      } else {
        v[2] = last[2] & 0xFF;
      }
      diff = (v[0] >> 8) - (last[0] >> 8);
      if (sym & 8)
        v[1] |= static_cast<std::uint16_t>(fold_u8(corr(3) + clamp_u8(diff + (last[1] >> 8))) << 8);
      else
        v[1] |= last[1] & 0xFF00;
      if (sym & 32) {
        diff = (diff + ((v[1] >> 8) - (last[1] >> 8))) / 2;
        v[2] |= static_cast<std::uint16_t>(fold_u8(corr(5) + clamp_u8(diff + (last[2] >> 8))) << 8);
      } else {
        v[2] |= last[2] & 0xFF00;
      }
    } else {
      // Without flag 64 the colour is grey, and red stands for all three.
      v[1] = v[2] = v[0];
    }
    s.last = {v[0], v[1], v[2]};
  }

  bool nir_;
  bool switched_ = false;
  std::vector<std::uint8_t> first_;
  Layer layer_;
  std::array<Slot, 4> contexts_;
  unsigned current_ = 0;
};

}  // namespace

LayeredDecompressor::LayeredDecompressor(SkippingSource& source) : source_(source) {}
// Defined here, where LayeredItem is a complete type, because destroying the unique_ptr members
// needs its destructor.
LayeredDecompressor::~LayeredDecompressor() = default;

std::expected<void, std::string> LayeredDecompressor::set_items(std::span<const Item> items) {
  items_.clear();
  offsets_.clear();
  record_size_ = 0;
  for (std::size_t i = 0; i < items.size(); ++i) {
    const Item& item = items[i];
    const auto type = static_cast<ItemType>(item.type);
    if (item.version != 3)
      return std::unexpected("layered LASzip item of type " + std::to_string(item.type) +
                             " version " + std::to_string(item.version) +
                             " is not supported (only version 3)");
    // Refuses both a first item that is not the point item and a second point item. The later
    // items depend on the channel that the point item sets.
    if ((type == ItemType::Point14) != (i == 0))
      return std::unexpected(std::string("a layered LASzip record starts with its point item"));
    switch (type) {
      case ItemType::Point14: items_.push_back(std::make_unique<Point14>()); break;
      case ItemType::Rgb14: items_.push_back(std::make_unique<Rgb14>(false, item.size)); break;
      case ItemType::RgbNir14: items_.push_back(std::make_unique<Rgb14>(true, item.size)); break;
      // Each byte of this item has a layer of its own, so its size is also its number of layers.
      case ItemType::Byte14:
        items_.push_back(std::make_unique<SkippedItem>(item.size, item.size));
        break;
      case ItemType::WavePacket14:
        items_.push_back(std::make_unique<SkippedItem>(1, item.size));
        break;
      default:
        return std::unexpected("layered LASzip item type " + std::to_string(item.type) +
                               " is not supported");
    }
    offsets_.push_back(record_size_);
    record_size_ += item.size;
  }
  return {};
}

// Follows the chunk's layout: the raw record, four bytes of point count, all the layer sizes, then
// the layers. The count is read only to get past it; the caller decides how many records to ask
// for.
std::expected<void, std::string> LayeredDecompressor::start(std::uint8_t* record) {
  const auto read_all = [&](std::uint8_t* out,
                            std::size_t size) -> std::expected<void, std::string> {
    for (std::size_t at = 0; at < size;) {
      auto got = source_.read_some(out + at, size - at);
      if (!got) return std::unexpected(got.error());
      if (*got == 0) return std::unexpected(std::string("a layered chunk ends inside its head"));
      at += *got;
    }
    return {};
  };
  if (auto r = read_all(record, record_size_); !r) return r;
  std::uint8_t count[4];
  if (auto r = read_all(count, 4); !r) return r;
  std::vector<std::uint32_t> sizes;
  // The sizes of all items stand before the first layer, so they are gathered here and dealt out
  // to the items in the same order below.
  for (const auto& item : items_) {
    for (unsigned i = 0; i < item->layers(); ++i) {
      std::uint8_t b[4];
      if (auto r = read_all(b, 4); !r) return r;
      std::uint32_t v;
      std::memcpy(&v, b, 4);
      sizes.push_back(v);
    }
  }
  std::size_t at = 0;
  for (const auto& item : items_) {
    if (auto r = item->load(source_, std::span(sizes).subspan(at, item->layers()), selection_); !r)
      return r;
    at += item->layers();
  }
  // Runs after all layers are loaded, since init() starts the decoders, and in item order, so that
  // the point item sets context_ first.
  for (std::size_t i = 0; i < items_.size(); ++i) items_[i]->init(record + offsets_[i], context_);
  return {};
}

std::expected<void, std::string> LayeredDecompressor::next(std::uint8_t* record) {
  if (!started_) {
    started_ = true;
    return start(record);
  }
  // All items are read before failures are looked at, so on an error the record has already been
  // written to and its content does not count.
  for (std::size_t i = 0; i < items_.size(); ++i) items_[i]->read(record + offsets_[i], context_);
  for (const auto& item : items_)
    if (auto failure = item->failure()) return std::unexpected(std::move(*failure));
  return {};
}

}  // namespace dorvek::laz
