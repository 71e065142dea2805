#pragma once

// CBOR (RFC 8949) writer in the one canonical form our stored blocks use:
// definite lengths only, every argument in its shortest form, floats in the
// narrowest exact width (float_width.hpp). It appends to a caller's buffer
// and cannot fail.
//
// Our own code rather than a kept library: of the libraries the project
// keeps only nlohmann-json speaks CBOR, and it never writes half-precision
// floats, so its bytes differ from the stored format; its reader builds a
// JSON tree instead of decoding by position and has none of the error texts
// or lenient forms our readers must give (see decoder.hpp).

#include <cstdint>
#include <span>
#include <string_view>
#include <vector>

namespace quelmar::cbor {

class Writer {
 public:
  explicit Writer(std::vector<std::uint8_t>& out) : out_(out) {}

  void unsigned_integer(std::uint64_t value) { head(0, value); }
  // Major type 0 for zero and above, else major type 1 with −1 − value.
  void integer(std::int64_t value);
  void float64(double value);
  void boolean(bool value) { out_.push_back(value ? 0xF5 : 0xF4); }
  void null() { out_.push_back(0xF6); }
  void text(std::string_view utf8);
  void bytes(std::span<const std::uint8_t> data);
  void array_header(std::uint64_t count) { head(4, count); }
  void map_header(std::uint64_t entries) { head(5, entries); }

 private:
  void head(std::uint8_t major, std::uint64_t argument);

  std::vector<std::uint8_t>& out_;
};

}  // namespace quelmar::cbor
