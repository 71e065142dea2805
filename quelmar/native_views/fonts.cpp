#include "quelmar/native_views/fonts.hpp"

#include <cmath>

namespace quelmar::native_sheet {

std::optional<double> read_font_size(const DecodedRecord& record) {
  const Object* font = single_pointed_object(record, 0, "m_pFont");
  if (!font) return std::nullopt;
  const auto size = number_of(font->field("m_size"));
  if (!size || !std::isfinite(*size) || *size <= 0) return std::nullopt;
  return size;
}

}  // namespace quelmar::native_sheet
