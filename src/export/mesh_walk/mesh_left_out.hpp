#pragma once

// What a mesh export (GLB, glTF, STL, OBJ) leaves out of its file, counted
// by the writer as it goes, so the user is told the file is not the whole
// model instead of finding the holes later.

#include <cstddef>

namespace dorvek {

struct MeshLeftOut {
  // Triangles with a corner that names a vertex its mesh does not have.
  std::size_t outside_mesh = 0;
  // Triangles with a corner whose placed coordinates are NaN or infinite
  // (the formats have no text or meaning for them).
  std::size_t non_finite = 0;

  bool empty() const { return outside_mesh == 0 && non_finite == 0; }
};

}  // namespace dorvek
