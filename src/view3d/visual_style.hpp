#pragma once

// How a 3D view draws its faces and edges. The values are part of the
// contract: commands carry them as one byte (WF, HL, SD, RY in that order).

#include <cstdint>
#include <string_view>

namespace dorvek {

enum class VisualStyle : std::uint8_t {
  EdgesOnly = 0,
  HiddenLine = 1,
  Shaded = 2,
  ShadedWithEdges = 3,
};

// The Russian source text of the style's name (callers translate it).
std::string_view visual_style_label(VisualStyle style);

}  // namespace dorvek
