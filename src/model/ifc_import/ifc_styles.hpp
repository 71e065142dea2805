#pragma once

// Display colours of imported IFC elements (from presentation styles, else
// from the class), the display text of property values, and the points of a
// curve in three dimensions.
//
// Colours are packed in 32 bits: red in the lowest byte, then green, blue,
// and alpha (255 opaque) in the highest.

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "src/model/ifc_import/ifc_placement.hpp"
#include "src/model/ifc_import/step_file.hpp"

namespace dorvek {

// Style references nest at most this deep; a list that fans out to the same
// styles again and again stops after this many style visits.
inline constexpr unsigned kMaxIfcStyleDepth = 7;
inline constexpr unsigned kMaxIfcStyleVisits = 4096;

// The colour of the first usable shading or rendering style among the
// given style references (surface styles and style assignments looked into).
std::optional<std::uint32_t> ifc_style_colour(const StepFile& file,
                                              std::span<const StepValue> styles);

// A property value as shown to the user: integers in decimal, reals with
// three decimals, trimmed texts, "Да"/"Нет" (translated) for booleans, other
// enumerations as written; references and lists give the empty text.
std::string ifc_value_text(const StepValue& value);

// The points of a curve: a polyline with its z, any other plane curve with
// z = 0; empty when nothing can be read.
std::vector<IfcVec3> ifc_curve_points_3d(const StepFile& file, std::uint32_t id);

// The colour of an element whose geometry carries no style, by its class.
std::uint32_t ifc_class_colour(std::string_view class_name);

}  // namespace dorvek
