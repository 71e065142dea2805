#pragma once

// The project's display format of areas, read from its units record: what
// the area tags of native sheets write after the number.

#include <cstdint>
#include <optional>
#include <string>

#include "quelmar/archive/archive_value.hpp"

namespace quelmar {

struct AreaFormat {
  std::string symbol;  // "m²", "cm²", "mm²", "ft²", "in²" or empty
  double factor = 1;   // square feet to the unit
  double accuracy = 0.01;
  std::uint32_t digits = 2;  // decimals, 0 to 9
  bool show_space = true;
  bool suppress_trailing_zeros = false;
  bool show_leading_zero = true;
  bool plus_prefix = false;
  bool decimal_comma = false;

  friend bool operator==(const AreaFormat&, const AreaFormat&) = default;
};

// From the "UnitsElem" root: "m_units" -> "m_decimalSymbol" (0 or 1) and the
// first "area" entry of "m_formatOptionsMap". None when anything is
// missing, of another type or value (default, grouping, a rounding method,
// a unit or symbol not listed, an accuracy that is not positive and finite
// or needs more than 9 decimals).
std::optional<AreaFormat> read_area_format(const Object& units_root);

}  // namespace quelmar
