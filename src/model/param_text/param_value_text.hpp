#pragma once

// How a stored parameter value reads on screen. Values are kept in Revit's
// internal units (feet, square feet, cubic feet, radians); people read
// millimetres, square and cubic metres and degrees. Enumerated built-ins and
// phases read as their names, element ids as the element's name.

#include <cstdint>
#include <span>
#include <string>
#include <string_view>

#include "src/model/edits/enum_param_values.hpp"
#include "src/model/param_text/param_info.hpp"

namespace dorvek {

inline constexpr std::int64_t kPhaseCreatedParam = -1012100;
inline constexpr std::int64_t kPhaseDemolishedParam = -1012101;

// Text of a value under a kind (lengths in millimetres without a unit).
std::string format_value_by_kind(const ParamValue& value, ParamValueKind kind, const Model& model);
// Text of a value of a given parameter: phases and enumerations by name,
// everything else by kind.
std::string format_param_value(std::int64_t param, const ParamValue& value, ParamValueKind kind,
                               const Model& model);

}  // namespace dorvek
