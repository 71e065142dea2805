#pragma once

// How far from the project origin a new element may stand. Revit builds no
// element farther than 20 miles out, so a point past it is refused where
// the element is asked for, never found out at the save.

namespace dorvek {

inline constexpr double kFarthestFromOriginFeet = 20.0 * 5280.0;

}  // namespace dorvek
