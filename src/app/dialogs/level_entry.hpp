#pragma once

// The add row of the levels dialog: what a typed elevation means and what
// the row offers next after a level was created.

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>

namespace dorvek {

// The typed elevation in millimetres: trimmed, a comma taken as the decimal
// mark, the whole text one finite number; none otherwise (an inner blank,
// letters, an empty text, a number beyond the range of a double).
std::optional<double> parse_level_elevation_mm(std::string_view typed);

// The name and elevation the row offers after a level was created at
// `created_mm` in a model that now has `level_count` levels: "Этаж {0}"
// (translated) with the next number, and the elevation 3300 mm higher
// without decimals.
std::string next_level_name(std::size_t level_count);
std::string next_level_elevation(double created_mm);

}  // namespace dorvek
