#pragma once

// How a stored parameter value reads on screen. Values are kept in Revit's
// internal units (feet, square feet, cubic feet, radians); people read
// millimetres, square and cubic metres and degrees. Enumerated built-ins and
// phases read as their names, element ids as the element's name.

#include <cstdint>
#include <span>
#include <string>
#include <string_view>

#include "src/model/param_text/param_info.hpp"

namespace dorvek {

inline constexpr std::int64_t kPhaseCreatedParam = -1012100;
inline constexpr std::int64_t kPhaseDemolishedParam = -1012101;
inline constexpr std::int64_t kWallCrossSectionParam = -1019100;
inline constexpr std::int64_t kIfcExportElementParam = -1019012;
inline constexpr std::int64_t kIfcExportElementTypeParam = -1019013;
inline constexpr std::int64_t kWallKeyRefParam = -1001122;
inline constexpr std::int64_t kWallStructuralUsageParam = -1001119;
inline constexpr std::int64_t kFunctionParam = -1001006;

// One value of an enumerated built-in with its Russian label.
struct EnumOption {
  std::int64_t value = 0;
  std::string_view label;
};
// The options of one of the six enumerated built-ins, in the order they are
// offered; empty for every other parameter.
std::span<const EnumOption> enum_param_options(std::int64_t param);

// Text of a value under a kind (lengths in millimetres without a unit).
std::string format_value_by_kind(const ParamValue& value, ParamValueKind kind, const Model& model);
// Text of a value of a given parameter: phases and enumerations by name,
// everything else by kind.
std::string format_param_value(std::int64_t param, const ParamValue& value, ParamValueKind kind,
                               const Model& model);

}  // namespace dorvek
