#pragma once

// The text size of a font element, for tag notes and datum heads.

#include <optional>

#include "quelmar/native_views/visit_imports.hpp"

namespace quelmar::native_sheet {

// The "m_size" of the one font object "m_pFont" points to, when it is a
// finite number above 0 (feet).
std::optional<double> read_font_size(const DecodedRecord& record);

}  // namespace quelmar::native_sheet
