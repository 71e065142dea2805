#pragma once

// How many triangles a mesh export (GLB, STL) may write at the most, found
// without placing a vertex, so that a file past its format's 32-bit lengths
// is refused before it is built.

#include <cstddef>

#include "src/model/model.hpp"
#include "src/model/wall_joints/solid_layers/wall_layer_solids.hpp"

namespace dorvek {

// Every triangle of each element's placed meshes, or of its joined solid
// when `joined` holds one (the writers draw that instead), whether or not
// the writer leaves it out.
std::size_t export_triangle_bound(const Model& model, const WallSolids& joined);

}  // namespace dorvek
