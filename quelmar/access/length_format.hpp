#pragma once

// The display format of lengths (a dimension style's or the project's) and
// how it is read from a format-options object and from the project units.

#include <cstdint>
#include <optional>
#include <string>

namespace quelmar {

struct Object;

struct LinearDimensionFormat {
  double mm_per_unit = 1.0;  // millimetres per display unit
  double increment = 1.0;    // rounding step in display units
  std::uint32_t decimals = 0;
  std::string symbol;  // unit symbol, empty for none
  bool no_space = false;
  bool trim_zeros = false;
  bool plus = false;
  bool omit_leading_zero = false;
  bool comma = false;  // decimal comma instead of a point

  // From a format-options object ("m_unitTypeId", "m_symbolTypeId",
  // "m_accuracy", the suppression flags); none when it uses the default,
  // grouping, a rounding method other than 0, or a unit not listed here.
  static std::optional<LinearDimensionFormat> from_format_options(const Object& options,
                                                                  bool comma);

  // The dimension text of a length in millimetres: in the display unit,
  // rounded to the increment (halves away from zero) with `decimals` digits,
  // then trimmed, given its comma and plus sign, and the unit symbol.
  std::string format_length(double millimetres) const;

  friend bool operator==(const LinearDimensionFormat&, const LinearDimensionFormat&) = default;
};

// What the project units say of lengths: the decimal-comma flag and the
// format of the "length" spec, which may itself be unreadable.
struct UnitsLengthFormat {
  bool comma = false;
  std::optional<LinearDimensionFormat> format;

  friend bool operator==(const UnitsLengthFormat&, const UnitsLengthFormat&) = default;
};

// Reads "m_units" -> "m_decimalSymbol" (0 or 1) and the first "length"
// entry of "m_formatOptionsMap" of the document's units object.
std::optional<UnitsLengthFormat> length_format_of_units(const Object& units_element);

// The preferred format with the units' comma flag (false without units),
// else the units' own format.
std::optional<LinearDimensionFormat> choose_length_format(
    const std::optional<LinearDimensionFormat>& preferred,
    const std::optional<UnitsLengthFormat>& units);

}  // namespace quelmar
