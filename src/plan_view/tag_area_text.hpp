#pragma once

// The area text of room and area tags, formatted by the project's area
// settings. The caller builds the format from the project's unit settings
// and the areas it read; this owns only the formatting rules.

#include <cstdint>
#include <map>
#include <optional>
#include <string>

namespace dorvek {

enum class DecimalSeparator : std::uint8_t { Point, Comma };

struct TagAreaFormat {
  std::map<std::int64_t, double> areas;  // element id -> area, internal unit
  std::string unit_text;                 // written after the number; may be empty
  double factor = 1;                     // internal area -> display unit
  double accuracy = 1;                   // rounding step in the display unit
  std::uint32_t decimals = 0;            // at most 65535 are written
  bool space_before_unit = false;
  bool strip_trailing_zeros = false;
  bool keep_leading_zero = true;
  bool plus_sign = false;
  // None: the project gave no usable format, and no area text is written.
  std::optional<DecimalSeparator> decimal_separator;
};

// The element's area as its tag shows it; none without a separator, for an
// id without an area, and for a step or result that is no finite number (a
// zero or negative accuracy would print "inf" or "nan" on the drawing).
std::optional<std::string> format_tag_area(const TagAreaFormat& format, std::int64_t id);

}  // namespace dorvek
