#include "quelmar/ifc/arc_wall_chord.hpp"

#include <algorithm>
#include <cmath>

#include <fmt/format.h>

namespace quelmar {
namespace {
constexpr double kMinChordFeet = 0.01;
constexpr double kMinHeightFeet = 0.1;
constexpr double kDefaultHeightFeet = 10;
}  // namespace

BuildingElement make_arc_wall_chord_element(std::string_view source_name, std::uint64_t offset,
                                            const ArcWallChord& chord) {
  BuildingElement wall;
  wall.ifc_type = "IFCWALL";
  wall.name = fmt::format("ArcWall-{}-{}", source_name, offset);
  const auto& [x0, y0, z0, x1, y1, z1] = chord.values;
  if (!std::all_of(chord.values.begin(), chord.values.end(),
                   [](double v) { return std::isfinite(v); }))
    return wall;
  const double length = std::hypot(x1 - x0, y1 - y0);
  if (!std::isfinite(length) || length < kMinChordFeet) return wall;
  const double rise = std::fabs(z1 - z0);
  const double height = std::isfinite(rise) && rise >= kMinHeightFeet ? rise : kDefaultHeightFeet;
  wall.location_feet = Point3{(x0 + x1) / 2, (y0 + y1) / 2, std::min(z0, z1)};
  wall.rotation_radians = std::atan2(y1 - y0, x1 - x0);
  wall.extrusion = Extrusion{length, kArcWallChordDepthFeet, height, std::nullopt};
  return wall;
}

}  // namespace quelmar
