#pragma once

// The part of a picture a scene can draw into: the screen rectangle of its
// placed meshes' bounding box under the camera. Outside it every pixel keeps
// the clear colour, so a multisampled picture need only be cleared, drawn
// and resolved within it; on a software rasteriser the resolve of a whole
// four-sample picture cost more than drawing the model. Decided without any
// graphics call so that it can be tested.

#include <array>
#include <cstdint>
#include <optional>

#include <glm/mat4x4.hpp>

namespace dorvek {

struct Scene3d;

// Scene-space corners of the box around every placed mesh; none for a
// scene that places nothing (or only non-finite points).
struct SceneBounds {
  std::array<float, 3> min{}, max{};
};
std::optional<SceneBounds> placed_bounds(const Scene3d& scene);

// Pixels from the lower left, as OpenGL's scissor box takes them.
struct PixelRect {
  std::int32_t x = 0, y = 0, width = 0, height = 0;
  friend bool operator==(const PixelRect&, const PixelRect&) = default;
};

// The pixels of a `width` × `height` picture the box can reach through
// `view_proj` (clip depth 0..1), grown by `margin` pixels for lines drawn
// over the faces; the whole picture when a corner lies at or behind the
// eye or the box is unknown, empty (zero size) when it lies off the picture.
PixelRect drawn_region(const std::optional<SceneBounds>& bounds, const glm::mat4& view_proj,
                       std::uint32_t width, std::uint32_t height, std::int32_t margin);

}  // namespace dorvek
