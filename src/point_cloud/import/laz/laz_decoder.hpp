#pragma once

// LASzip's arithmetic decoder over a buffered byte source. A source that
// fails or ends early does not stop decoding at once (the decoder runs on
// zeros from then on); the record decompressors look at `failed` after each
// record and report the source's error, so the inner loops stay free of
// error paths.

#include <cstdint>
#include <expected>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "src/point_cloud/import/laz/laz_models.hpp"

namespace dorvek::laz {

// Where compressed bytes come from: 0 bytes means the end of the data.
class ByteSource {
 public:
  virtual ~ByteSource() = default;
  virtual std::expected<std::size_t, std::string> read_some(std::uint8_t* out,
                                                            std::size_t size) = 0;
};

inline constexpr std::size_t kReadBuffer = 262'144;

class BufferedInput {
 public:
  explicit BufferedInput(ByteSource& source, std::size_t buffer = kReadBuffer);
  // Bytes already in memory (one layer of a layered chunk).
  explicit BufferedInput(std::span<const std::uint8_t> bytes);

  std::uint8_t byte() { return at_ < end_ ? data_[at_++] : refill(); }
  // Exactly `size` bytes, or false with `error` set.
  bool read(std::uint8_t* out, std::size_t size);
  // Forgets what the buffer holds (after the source was moved).
  void drop() { at_ = end_ = 0; }

  bool failed() const { return error_.has_value(); }
  const std::string& error() const { return *error_; }

 private:
  std::uint8_t refill();
  ByteSource* source_ = nullptr;
  std::vector<std::uint8_t> buffer_;
  const std::uint8_t* data_ = nullptr;
  std::size_t at_ = 0;
  std::size_t end_ = 0;
  std::optional<std::string> error_;
};

class ArithmeticDecoder {
 public:
  explicit ArithmeticDecoder(BufferedInput& input) : in_(input) {}

  // Reads the first four bytes of a coded stream.
  void init();
  std::uint32_t decode_bit(BitModel& m);
  std::uint32_t decode_symbol(SymbolModel& m);
  // Raw bits, without a model.
  std::uint32_t read_bits(unsigned bits);
  std::uint32_t read_short() { return read_bits(16); }
  std::uint32_t read_int();

 private:
  void renormalise() {
    do {
      value_ = (value_ << 8) | in_.byte();
    } while ((length_ <<= 8) < kMinLength);
  }
  BufferedInput& in_;
  std::uint32_t value_ = 0;
  std::uint32_t length_ = kMaxLength;
};

// The decoding side of IntegerModels: a value from its prediction.
class IntegerDecompressor {
 public:
  IntegerDecompressor(ArithmeticDecoder& dec, unsigned bits, unsigned contexts = 1,
                      unsigned bits_high = 8)
      : dec_(dec), m_(bits, contexts, bits_high) {}
  void reset() { m_.reset(); }
  std::int32_t decompress(std::int32_t prediction, unsigned context = 0);
  // The size class of the last difference, a context for what follows.
  unsigned k() const { return k_; }

 private:
  std::int32_t read_corrector(SymbolModel& classes);
  ArithmeticDecoder& dec_;
  IntegerModels m_;
  unsigned k_ = 0;
};

}  // namespace dorvek::laz
