#pragma once

// What the Dynamo graph that restores wall joins in Revit needs of each
// selected wall: its manifest entry, and the match that finds the wall again
// in the saved copy of the model.

#include <array>
#include <cstdint>
#include <span>

#include "src/json/value.hpp"

namespace dorvek {

using WallAxisFt = std::array<std::array<double, 3>, 2>;  // start, end; x, y, z in feet

struct JoinManifestWall {
  std::int64_t id = 0;
  WallAxisFt axis_ft{};
};

// The `walls` list of the join manifest: one generic object per wall, in list
// order, its members in key order ({"axis_ft":[[...],[...]],"id":301}); a
// coordinate that is not finite becomes null.
json::JsonArray join_manifest_walls(std::span<const JoinManifestWall> walls);

// Whether a segment is the wall's location line, in either direction, every
// coordinate within 1e-5 ft.
bool same_wall_line(const WallAxisFt& segment, const WallAxisFt& wall_line);

}  // namespace dorvek
