/*
 * Both public functions only compose a name and pass six coordinates to `chord_wall`, which sets
 * class and name before its checks, so a rejected chord still yields a named wall.
 */
#include "quelmar/ifc/arc_wall_chord.hpp"

#include <algorithm>
#include <cmath>
#include <string>
#include <utility>

#include <fmt/format.h>

#include "quelmar/arc_wall_record/arc_wall_record.hpp"
#include "quelmar/ifc/ifc_class_text.hpp"

namespace quelmar {
namespace {
constexpr double kMinChordFeet = 0.01;
constexpr double kMinHeightFeet = 0.1;
constexpr double kDefaultHeightFeet = 10;

// The chord wall under `name`; see the header for what an unusable chord
// leaves out.
BuildingElement chord_wall(std::string name, const std::array<double, 6>& values) {
  BuildingElement wall;
  wall.ifc_type = ifc_class_text("IFCWALL");
  wall.name = std::move(name);
  const auto& [x0, y0, z0, x1, y1, z1] = values;
  if (!std::all_of(values.begin(), values.end(), [](double v) { return std::isfinite(v); }))
    return wall;
  const double length = std::hypot(x1 - x0, y1 - y0);
  // Finite ends can still lie so far apart that the subtraction overflows, so the length is tested
  // again.
  if (!std::isfinite(length) || length < kMinChordFeet) return wall;
  const double rise = std::fabs(z1 - z0);
  // A rise of 0.05 becomes 10 feet, a rise of 12 stays.
  const double height = std::isfinite(rise) && rise >= kMinHeightFeet ? rise : kDefaultHeightFeet;
  // Midpoint in plan, lower end in height, whichever end comes first. Ends (0, 0, 10) and (6, 8,
  // 0) give location (3, 4, 0), length 10, height 10 and a rotation of about 0.927.
  wall.location_feet = Point3{(x0 + x1) / 2, (y0 + y1) / 2, std::min(z0, z1)};
  wall.rotation_radians = std::atan2(y1 - y0, x1 - x0);
  wall.extrusion = Extrusion{length, kArcWallChordDepthFeet, height, std::nullopt};
  return wall;
}

}  // namespace

BuildingElement make_arc_wall_chord_element(std::string_view source_name, std::uint64_t offset,
                                            const ArcWallChord& chord) {
  return chord_wall(fmt::format("ArcWall-{}-{}", source_name, offset), chord.values);
}

BuildingElement arc_wall_record_to_ifc_wall(std::string_view source_label, std::string_view key,
                                            const ArcWallRecord& record) {
  return chord_wall(fmt::format("ArcWall-{}-{}", source_label, key), record.ends);
}

}  // namespace quelmar
