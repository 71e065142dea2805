#pragma once

// A walk over the field names of a record's parameter value sets that
// passes over the text set ("m_pParamValueSetAString"): the sets whose
// values are numbers or element ids. Only that exact name is passed over.

#include <cstddef>
#include <optional>
#include <span>
#include <string>
#include <string_view>

namespace quelmar {

inline constexpr std::string_view kTextValueSetField = "m_pParamValueSetAString";

struct FieldNameCursor {
  std::span<const std::string> names;
  std::size_t next = 0;
};

// The next name that is not the text set's, the cursor moved past it; none
// once the names are used up.
std::optional<std::string_view> next_value_set_name_except_text(FieldNameCursor& cursor);

}  // namespace quelmar
