/*
 * Appends CBOR items to `out_`, each in its shortest form. Integers, texts and byte strings go
 * through `head`, while floats choose their own width and initial byte.
 */
#include "quelmar/cbor/writer.hpp"

#include <bit>

#include "quelmar/cbor/float_width.hpp"

namespace quelmar::cbor {

// `major` must be 0 to 7, as it fills the top three bits. Argument 500 with major 0 gives 19 01
// F4: info 25, width 2, high byte first.
void Writer::head(std::uint8_t major, std::uint64_t argument) {
  // One append per head: the writer is on the path of every cache save.
  std::uint8_t bytes[9];
  const auto initial = static_cast<std::uint8_t>(major << 5);
  int width = 0;
  if (argument < 24) {
    bytes[0] = static_cast<std::uint8_t>(initial | argument);
  } else {
    const int info = argument <= 0xFF         ? 24
                     : argument <= 0xFFFF     ? 25
                     : argument <= 0xFFFFFFFF ? 26
                                              : 27;
    width = 1 << (info - 24);
    bytes[0] = static_cast<std::uint8_t>(initial | info);
    for (int i = 0; i < width; ++i)
      bytes[1 + i] = static_cast<std::uint8_t>(argument >> (8 * (width - 1 - i)));
  }
  out_.insert(out_.end(), bytes, bytes + 1 + width);
}

// Negative values store −1 − value: −500 becomes 499, written 39 01 F3.
void Writer::integer(std::int64_t value) {
  if (value >= 0) {
    head(0, static_cast<std::uint64_t>(value));
  } else {
    // −1 − value without overflow at the 64-bit minimum.
    head(1, ~static_cast<std::uint64_t>(value));
  }
}

void Writer::float64(double value) {
  std::uint8_t bytes[9];
  std::uint64_t bits = 0;
  int width = 0;
  // Narrowest first: 1.5 fits a half (F9 3E 00), 100000.0 needs a single, 0.1 a double.
  if (const auto half = exact_half(value)) {
    bytes[0] = 0xF9;
    bits = *half;
    width = 2;
  } else if (const auto single = exact_single(value)) {
    bytes[0] = 0xFA;
    bits = std::bit_cast<std::uint32_t>(*single);
    width = 4;
  } else {
    bytes[0] = 0xFB;
    bits = std::bit_cast<std::uint64_t>(value);
    width = 8;
  }
  for (int i = 0; i < width; ++i)
    bytes[1 + i] = static_cast<std::uint8_t>(bits >> (8 * (width - 1 - i)));
  out_.insert(out_.end(), bytes, bytes + 1 + width);
}

// The length counts bytes, not characters. The caller must supply valid UTF-8, since nothing here
// checks it.
void Writer::text(std::string_view utf8) {
  head(3, utf8.size());
  out_.insert(out_.end(), utf8.begin(), utf8.end());
}

// Empty data still writes its head, 0x40.
void Writer::bytes(std::span<const std::uint8_t> data) {
  head(2, data.size());
  out_.insert(out_.end(), data.begin(), data.end());
}

}  // namespace quelmar::cbor
