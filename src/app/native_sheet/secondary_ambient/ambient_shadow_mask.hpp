#pragma once

// Ambient shadows of a section on a sheet, estimated in screen space: each
// pixel of the view's depth raster looks along eight directions for
// nearer surfaces within one metre and darkens by how far they rise above
// its own slope. One light byte per pixel comes back, 255 unshaded.

#include <array>
#include <cstdint>
#include <span>
#include <vector>

namespace dorvek::native_sheet {

// Depths (feet from the viewer, +infinity where nothing was drawn), row
// after row of `width` pixels.
struct DepthRaster {
  std::span<const float> depth;
  std::uint32_t width = 0, height = 0;
  float pixels_per_foot = 0;
};

struct AmbientSample {
  std::int32_t offset_x = 0, offset_y = 0;  // pixels
  float distance_feet = 0;
  friend bool operator==(const AmbientSample&, const AmbientSample&) = default;
};

struct AmbientDirection {
  std::int32_t dx = 0, dy = 0;
  float step_feet = 0;                 // one step's length
  std::vector<AmbientSample> samples;  // at most seven, nearest first
};

// The eight directions, each sampling its first neighbour and then about
// 0.1 to 1 metre away, never the same pixel twice nor at a metre or more.
std::array<AmbientDirection, 8> build_ambient_directions(float pixels_per_foot, std::uint32_t width,
                                                         std::uint32_t height);

// The byte of each quantised occlusion 0..255 at the intensity (0..100),
// through the sRGB curve: entry 0 is always 255.
std::array<std::uint8_t, 256> ambient_shade_table(std::uint8_t intensity);

// As long as the depths; all 255 at intensity 0 or without a usable scale.
std::vector<std::uint8_t> ambient_shadow_mask(const DepthRaster& raster, std::uint8_t intensity);

}  // namespace dorvek::native_sheet
