#pragma once

// The properties palette keeps the text a user is typing into a parameter
// field until it is applied, keyed by element id and parameter id. Offsets and
// heights change under the palette when a wall or floor is moved by other
// means; their pending texts must then be dropped, or the palette would show
// and later apply stale numbers.

#include <cstdint>
#include <map>
#include <string>
#include <utility>

namespace dorvek {

using ParamEditTexts = std::map<std::pair<std::int64_t, std::int64_t>, std::string>;

inline constexpr std::int64_t kWallTopOffset = -1001109;
inline constexpr std::int64_t kWallBaseOffset = -1001108;
inline constexpr std::int64_t kWallUserHeight = -1001105;
inline constexpr std::int64_t kFloorHeightAboveLevel = -1001951;
// The editor's own wall-length pseudo-parameter.
inline constexpr std::int64_t kWallLengthPseudoParam = -999001;

// Removes every pending text of those five parameters, whatever its element.
void forget_offset_param_edits(ParamEditTexts& edits);

}  // namespace dorvek
