#pragma once

// An offscreen picture of the OpenGL back end, shared by the 3D renderer and
// the plan-line renderer: the texture the GUI shows and, when multisampled,
// the colour and depth-stencil samples it is resolved from after drawing.
// Internal to src/gpu; needs a current OpenGL 4.5 context.

#include <cstdint>

#include <epoxy/gl.h>

#include "src/gpu/picture_target.hpp"

namespace dorvek {

struct PictureTarget {
  PictureSize size;
  std::uint32_t samples = 0;
  GLuint picture = 0, resolve_fbo = 0;  // the picture and the framebuffer over it
  GLuint msaa_colour = 0, depth = 0, draw_fbo = 0;
  bool exists() const { return resolve_fbo != 0; }

  // Recreates the target when its size or sample count changed; true then.
  // `depth_stencil` false leaves out the depth-stencil planes of a one-sample
  // target, for a pass that tests neither (a multisampled one keeps them).
  bool ensure(PictureSize new_size, std::uint32_t sample_count, bool depth_stencil = true);
};
void release_picture_target(PictureTarget& t);
// Resolves the samples into the picture (nothing to do when single-sampled).
void resolve_picture_target(const PictureTarget& t);
// The same within `x, y, width, height` (pixels from the lower left); the
// rest of the picture becomes the clear colour `rgba`, which it would have
// resolved to.
void resolve_picture_target(const PictureTarget& t, std::int32_t x, std::int32_t y,
                            std::int32_t width, std::int32_t height, const float rgba[4]);

}  // namespace dorvek
