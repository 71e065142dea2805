#pragma once

// The enumerated built-in parameters whose values the editor knows: each
// stored value with its Russian label (translated where it is shown). The
// palette offers these and nothing else, the text of a value names its
// option, and an edit refuses any other number, which the file would keep
// as a value Revit has no meaning for.

#include <cstdint>
#include <span>
#include <string_view>

namespace dorvek {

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

}  // namespace dorvek
