#pragma once

// Rewriting the coordinates of the stored floor prototype, whose sketch and
// envelope were drawn with a few fixed dimensions (faces of 100, 70, 106 and
// 74 m, steps of 6 and 4 m), into those of the requested floor: each known
// dimension maps to its requested value and any coordinate not recognised
// refuses the list, so that a prototype that is not the expected one is
// never adapted silently. Lists are changed in place, item by item; items
// before a refused one stay rewritten. Feet, as stored.

#include <array>
#include <expected>
#include <string>
#include <vector>

#include "quelmar/archive/archive_value.hpp"

namespace quelmar {

// The prototype's dimensions, in feet.
inline constexpr double kFloorFace100m = 328.0839895013123;
inline constexpr double kFloorFace70m = 229.65879265091863;
inline constexpr double kFloorFace106m = 347.7690288713911;
inline constexpr double kFloorFace74m = 242.78215223097112;
inline constexpr double kFloorStep6m = 19.685039370078755;
inline constexpr double kFloorStep4m = 13.123359580052494;
inline constexpr double kFloorCoordinateTolerance = 1e-6;

struct FloorCoordinateMap {
  double face_100m = 0;
  double face_70m = 0;
  double face_106m = 0;
  double face_74m = 0;
  double factor_6m = 1;
  double factor_4m = 1;
  double kept = 0;  // a value that stays as it is
};

// Refusals: "invalid floor coordinate" (an item that is no F64, Int and F32
// included), "unknown floor face coordinate {v}".
std::expected<void, std::string> scale_floor_coordinates(av::List& list, double factor);
std::expected<void, std::string> map_floor_corner_coordinates(av::List& list,
                                                              const FloorCoordinateMap& map);
std::expected<void, std::string> map_floor_placer_coordinates(av::List& list,
                                                              const FloorCoordinateMap& map);

// Every point has a reference point within 1e-6 in plan (an empty list
// matches).
bool points_all_matched(const std::vector<std::array<double, 2>>& points,
                        const std::vector<std::array<double, 2>>& reference);

}  // namespace quelmar
