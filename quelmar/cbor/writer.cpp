#include "quelmar/cbor/writer.hpp"

#include <bit>

#include "quelmar/cbor/float_width.hpp"

namespace quelmar::cbor {

namespace {
void append_big_endian(std::vector<std::uint8_t>& out, std::uint64_t value, int bytes) {
  for (int i = bytes - 1; i >= 0; --i) out.push_back(static_cast<std::uint8_t>(value >> (8 * i)));
}
}  // namespace

void Writer::head(std::uint8_t major, std::uint64_t argument) {
  const auto initial = static_cast<std::uint8_t>(major << 5);
  if (argument < 24) {
    out_.push_back(static_cast<std::uint8_t>(initial | argument));
  } else if (argument <= 0xFF) {
    out_.push_back(initial | 24);
    append_big_endian(out_, argument, 1);
  } else if (argument <= 0xFFFF) {
    out_.push_back(initial | 25);
    append_big_endian(out_, argument, 2);
  } else if (argument <= 0xFFFFFFFF) {
    out_.push_back(initial | 26);
    append_big_endian(out_, argument, 4);
  } else {
    out_.push_back(initial | 27);
    append_big_endian(out_, argument, 8);
  }
}

void Writer::integer(std::int64_t value) {
  if (value >= 0) {
    head(0, static_cast<std::uint64_t>(value));
  } else {
    // −1 − value without overflow at the 64-bit minimum.
    head(1, ~static_cast<std::uint64_t>(value));
  }
}

void Writer::float64(double value) {
  if (const auto half = exact_half(value)) {
    out_.push_back(0xF9);
    append_big_endian(out_, *half, 2);
  } else if (const auto single = exact_single(value)) {
    out_.push_back(0xFA);
    append_big_endian(out_, std::bit_cast<std::uint32_t>(*single), 4);
  } else {
    out_.push_back(0xFB);
    append_big_endian(out_, std::bit_cast<std::uint64_t>(value), 8);
  }
}

void Writer::text(std::string_view utf8) {
  head(3, utf8.size());
  out_.insert(out_.end(), utf8.begin(), utf8.end());
}

void Writer::bytes(std::span<const std::uint8_t> data) {
  head(2, data.size());
  out_.insert(out_.end(), data.begin(), data.end());
}

}  // namespace quelmar::cbor
