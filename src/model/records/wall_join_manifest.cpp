/*
 * Builds the manifest entries of the selected walls and compares wall lines by their end points.
 * Both functions work on the values passed in and keep no state.
 */
#include "src/model/records/wall_join_manifest.hpp"

#include <cmath>

namespace dorvek {
namespace {

constexpr double kWallLineTolerance = 1e-5;

json::JsonValue point_value(const std::array<double, 3>& p) {
  return json::JsonArray{json::JsonValue(p[0]), json::JsonValue(p[1]), json::JsonValue(p[2])};
}

bool near(const std::array<double, 3>& a, const std::array<double, 3>& b) {
  for (std::size_t i = 0; i < 3; ++i) {
    // The negated <= also refuses NaN, which a plain > test would let through. The limit holds for
    // each coordinate by itself: 0.5e-5 ft off in y still matches, 2e-5 ft does not.
    if (!(std::abs(a[i] - b[i]) <= kWallLineTolerance)) return false;
  }
  return true;
}

}  // namespace

json::JsonArray join_manifest_walls(std::span<const JoinManifestWall> walls) {
  json::JsonArray out;
  out.reserve(walls.size());
  for (const JoinManifestWall& wall : walls) {
    json::JsonObject entry;
    entry.insert("id", json::JsonValue(wall.id));
    entry.insert("axis_ft",
                 json::JsonArray{point_value(wall.axis_ft[0]), point_value(wall.axis_ft[1])});
    out.emplace_back(std::move(entry));
  }
  return out;
}

bool same_wall_line(const WallAxisFt& segment, const WallAxisFt& wall_line) {
  return (near(segment[0], wall_line[0]) && near(segment[1], wall_line[1])) ||
         (near(segment[0], wall_line[1]) && near(segment[1], wall_line[0]));
}

}  // namespace dorvek
