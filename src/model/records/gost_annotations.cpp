#include "src/model/records/gost_annotations.hpp"

namespace dorvek {

std::string_view fill_pattern_label(FillPattern pattern) {
  switch (pattern) {
    case FillPattern::Diagonal45: return "Штриховка 45°";
    case FillPattern::CrossHatch: return "Перекрёстная";
    case FillPattern::Concrete: return "Бетон / камень";
    case FillPattern::Solid: return "Сплошная заливка";
    case FillPattern::Masking: return "Маскировка (белая)";
  }
  return "Штриховка 45°";
}

}  // namespace dorvek
