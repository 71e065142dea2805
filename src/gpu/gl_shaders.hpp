#pragma once

// The GLSL 4.50 sources of the 3D view's mesh shaders. Every program is
// assembled from a common head (uniform block, flag lookup) and one stage
// body; `CLIPPED` selects the variant that discards what the clip cuts away
// (the unclipped one keeps early depth testing).
//
// Uniform block 0 ("dorvek mesh", std140): view_proj, clip, light (xyz
// towards the eye, w 1 for hidden-line), highlight, options (x clip on, y
// model opacity), model_color (rgb, a on). Block 1: the current cap face
// (plane, four corners). Texture unit 0: the R8UI flag texture.

#include <string>

namespace dorvek::gl_shaders {

enum class Stage {
  MeshVertex,
  MeshFragment,
  EdgeVertex,
  EdgeFragment,
  PlaneVertex,
  PlaneFragment,
  WipeVertex,
  NoColourFragment,
  CapVertex,
  CapFragment,
  PointVertex,
  PointFragment,
  LinkedLineVertex,
  LinkedLineFragment
};

// The full source of one stage; `clipped` matters to the fragment stages.
std::string source(Stage stage, bool clipped);

// The plan-line program: uniform block 0 ("dorvek lines", std140: center,
// half_size, scale, pixels_per_point, extra_width, pad, highlight), texture
// unit 0 the flag texture; `LineIn` per instance, six vertices per line.
std::string line_vertex_source();
std::string line_fragment_source();

}  // namespace dorvek::gl_shaders
