#pragma once

// Small lookups of the editor that each carry a rule of their own: an
// element id read at an offset of a linked model's table, the decimal count
// that shows a value exactly, a colour as text and the first model path of
// a clash file.

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>

namespace quelmar::native_sheet {

// The id at `offset`: a little-endian u64 for width 8, a sign-extended i32
// for width 4; none for another width or a read past the end.
std::optional<std::int64_t> read_element_id_at(unsigned id_width, std::uint64_t offset,
                                               std::span<const std::uint8_t> bytes);

// Walks the exponents k of [start, end] in order and yields the next k for
// which 10^k * x is at least 1 and within 1e-8 of an integer; exhausted
// once the range is used up.
struct DecimalExponentRange {
  std::int32_t start = 0;
  std::int32_t end = 0;
  bool exhausted = false;
};
std::optional<std::int32_t> next_decimal_exponent(DecimalExponentRange& range, double x);

// "#" and the three bytes of a packed colour, bits 0-7 first, lower-case hex.
std::string colour_hex(std::uint32_t packed);

// The first path whose lower-cased form ends in ".rvt", ".nwc" or ".ifc".
std::optional<std::string_view> first_model_path(std::span<const std::string> paths);

}  // namespace quelmar::native_sheet
