/*
 * Estimates occlusion by marching outwards from a pixel and raising a horizon whenever a nearer
 * surface stands above it. ambient_shadow_mask first derives two tables, sample offsets from the
 * raster's scale and shade bytes from the intensity, so the pixel loop only reads depths and looks
 * the result up. Depths grow away from the viewer. Infinity stands for emptiness inside the raster
 * and beyond its edges, and the finiteness and range tests drop it.
 */
#include "src/app/native_sheet/secondary_ambient/ambient_shadow_mask.hpp"

#include <algorithm>
#include <cmath>
#include <limits>

namespace dorvek::native_sheet {
namespace {

constexpr float kMetreFeet = 3.28084f;
// One square metre in square feet: samples at or past it do not occlude.
constexpr float kSquareMetreFeet = 10.76391f;
constexpr float kInfinity = std::numeric_limits<float>::infinity();

// Casting a float outside the integer's range is undefined, so both ends are caught first. The
// negated test also takes NaN, which becomes 0.
std::int32_t saturated_int(float value) {
  if (!(value > static_cast<float>(std::numeric_limits<std::int32_t>::min())))
    return std::isnan(value) ? 0 : std::numeric_limits<std::int32_t>::min();
  if (value >= static_cast<float>(std::numeric_limits<std::int32_t>::max()))
    return std::numeric_limits<std::int32_t>::max();
  return static_cast<std::int32_t>(value);
}

float srgb_encoded(float v) {
  return v <= 0.0031308f ? 12.92f * v : 1.055f * std::pow(v, 0.41666666f) - 0.055f;
}

// The slope along one axis: the smaller of the two one-sided differences,
// the backward one on a tie, none where both neighbours are empty.
float gradient(float backward_depth, float own, float forward_depth) {
  // An empty neighbour gives an infinite difference, which loses to a finite one on the other
  // side: depths 5, 4.5 and infinity give -0.5.
  const float forward = forward_depth - own, backward = own - backward_depth;
  if (!std::isfinite(forward) && !std::isfinite(backward)) return 0;
  return std::abs(backward) > std::abs(forward) ? forward : backward;
}

}  // namespace

std::array<AmbientDirection, 8> build_ambient_directions(float pixels_per_foot, std::uint32_t width,
                                                         std::uint32_t height) {
  constexpr std::array<std::array<std::int32_t, 2>, 8> kSteps{
      {{1, 0}, {1, 1}, {0, 1}, {-1, 1}, {-1, 0}, {-1, -1}, {0, -1}, {1, -1}}};
  constexpr std::array<float, 7> kFractions{0, 0.1f, 0.22f, 0.4f, 0.62f, 0.83f, 1.0f};
  const float limit = static_cast<float>(std::max(width, height)) + 1;
  std::array<AmbientDirection, 8> out;
  for (std::size_t d = 0; d < kSteps.size(); ++d) {
    AmbientDirection& direction = out[d];
    direction.dx = kSteps[d][0];
    direction.dy = kSteps[d][1];
    direction.step_feet =
        std::sqrt(static_cast<float>(direction.dx * direction.dx + direction.dy * direction.dy)) /
        pixels_per_foot;
    std::int32_t previous = 0;
    for (const float fraction : kFractions) {
      // At 10 pixels per foot a straight step is 0.1 ft and the fractions give 1, 3, 7, 13, 20, 27
      // and 33 steps, the clamp lifting the first from 0. The last, 3.3 ft, is dropped below.
      const float steps =
          std::clamp(std::round(fraction * kMetreFeet / direction.step_feet), 1.0f, limit);
      const std::int32_t n = saturated_int(steps);
      if (n <= previous) continue;
      const float distance = static_cast<float>(n) * direction.step_feet;
      if (!(distance < kMetreFeet)) continue;
      direction.samples.push_back({n * direction.dx, n * direction.dy, distance});
      previous = n;
    }
  }
  return out;
}

std::array<std::uint8_t, 256> ambient_shade_table(std::uint8_t intensity) {
  std::array<std::uint8_t, 256> table{};
  for (std::size_t k = 0; k < table.size(); ++k) {
    // Linear light falls with occlusion: entry 128 at intensity 50 keeps about 0.749, which
    // encodes to 224.
    const float v =
        std::clamp(static_cast<float>(k) / 255.0f * static_cast<float>(intensity) / -100.0f + 1.0f,
                   0.0f, 1.0f);
    table[k] = static_cast<std::uint8_t>(std::min(std::round(srgb_encoded(v) * 255.0f), 255.0f));
  }
  return table;
}

std::vector<std::uint8_t> ambient_shadow_mask(const DepthRaster& raster, std::uint8_t intensity) {
  std::vector<std::uint8_t> mask(raster.depth.size(), 255);
  const float ppf = raster.pixels_per_foot;
  // A zero width has to leave here because the row count below divides by it.
  if (intensity == 0 || !(ppf > 0) || !std::isfinite(ppf) || raster.width == 0) return mask;
  const std::array<std::uint8_t, 256> shades = ambient_shade_table(intensity);
  const std::array<AmbientDirection, 8> directions =
      build_ambient_directions(ppf, raster.width, raster.height);
  const auto w = static_cast<std::int64_t>(raster.width);
  // Rows come from the depths actually held, so lookups stay within the span whatever height the
  // raster states.
  const auto h = static_cast<std::int64_t>(raster.depth.size()) / w;
  const auto at = [&](std::int64_t x, std::int64_t y) {
    if (x < 0 || y < 0 || x >= w || y >= h) return kInfinity;
    return raster.depth[static_cast<std::size_t>(y * w + x)];
  };
  for (std::size_t i = 0; i < raster.depth.size(); ++i) {
    const float own = raster.depth[i];
    if (!std::isfinite(own)) continue;
    const std::int64_t x = static_cast<std::int64_t>(i) % w, y = static_cast<std::int64_t>(i) / w;
    const float gx = gradient(at(x - 1, y), own, at(x + 1, y));
    const float gy = gradient(at(x, y - 1), own, at(x, y + 1));
    float sum = 0;
    for (const AmbientDirection& direction : directions) {
      // Depth change per foot travelled, negated so that a surface coming nearer is positive. The
      // horizon turns it into a sine, the same measure as dz / r below.
      const float t =
          -(gx * static_cast<float>(direction.dx) + gy * static_cast<float>(direction.dy)) /
          direction.step_feet;
      // The horizon starts at the surface's own slope along the direction.
      float horizon = t / std::sqrt(t * t + 1);
      for (const AmbientSample& sample : direction.samples) {
        const float dz = own - at(x + sample.offset_x, y + sample.offset_y);
        const float e2 = dz * dz + sample.distance_feet * sample.distance_feet;
        if (!(e2 < kSquareMetreFeet)) continue;
        const float r = std::sqrt(e2);
        const float rise = dz / r;
        // Only the part above the horizon adds, which relies on samples running outwards. On a
        // flat pixel, a neighbour 0.1 ft away and 0.5 ft nearer has r 0.51 and rise 0.98, and adds
        // about 0.83.
        if (rise > horizon) {
          sum += (1 - r / kMetreFeet) * (rise - horizon);
          horizon = rise;
        }
      }
    }
    const float occlusion = std::clamp(sum * 0.125f, 0.0f, 1.0f);
    mask[i] = shades[static_cast<std::size_t>(std::round(occlusion * 255.0f))];
  }
  return mask;
}

}  // namespace dorvek::native_sheet
