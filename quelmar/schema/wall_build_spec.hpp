#pragma once

// The record the wall mesh builder turns into the solid of a straight wall:
// layers from one face to the other, the location line and the height.

#include <cstdint>
#include <vector>

namespace quelmar {

struct WallPoint {
  double x = 0, y = 0, z = 0;

  friend bool operator==(const WallPoint&, const WallPoint&) = default;
};

struct WallLayerSpec {
  double width = 0;
  std::int64_t material_id = -1;  // -1: none
  std::uint32_t kind = 0;

  friend bool operator==(const WallLayerSpec&, const WallLayerSpec&) = default;
};

struct WallBuildSpec {
  std::vector<WallLayerSpec> layers;
  WallPoint start;  // its z is the wall's base elevation
  WallPoint end;
  double height = 0;
  // 0: the location line runs through the middle of the total layer width.
  std::uint8_t location_line = 0;

  // One layer of the given width, no material, kind 1, centred location
  // line. Checks nothing: the mesh builder refuses impossible walls.
  static WallBuildSpec single_layer(WallPoint start, WallPoint end, double height, double width) {
    WallBuildSpec spec;
    spec.layers.push_back({width, -1, 1});
    spec.start = start;
    spec.end = end;
    spec.height = height;
    return spec;
  }

  friend bool operator==(const WallBuildSpec&, const WallBuildSpec&) = default;
};

}  // namespace quelmar
