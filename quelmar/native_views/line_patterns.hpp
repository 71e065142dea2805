#pragma once

// A line pattern as pairs of (dash, gap) lengths in feet. A pattern that
// does not read exactly is left out, so the sheet draws its lines solid
// rather than with a wrong rhythm.

#include <cstdint>
#include <optional>
#include <utility>
#include <vector>

#include "quelmar/native_views/visit_imports.hpp"

namespace quelmar::native_sheet {

// (dash length, gap length); a dot has dash length 0.
using LineSegments = std::vector<std::pair<double, double>>;

// The "m_segs" of a "LinePattern" object: an even, non-zero number of
// segment objects, each pair a dash (type 0, length > 0) or a dot (type 2,
// length 0) followed by a gap (type 1, length > 0).
std::optional<LineSegments> read_line_segments(const Object& pattern);

}  // namespace quelmar::native_sheet
