#pragma once

// The normals and the indices that meshes alike share (AlikeLists): the
// copies of one element, moved aside, differ in their positions alone, and
// on a project grown by copies the meshes' normals and indices were a tenth
// of what its open kept, held once per copy. Sameness is taken bit for bit,
// so a shared list draws and writes out exactly as the mesh's own would
// have.

#include <span>

#include "quelmar/grep_mesh/geometry_mesh.hpp"

namespace quelmar {

// Shares the lists of `meshes` with one another where they are the same, as
// one cache given them in mesh order would (the same lists shared, whatever
// the threads): each with its first same list, of the first distinct lists
// the cache's bound would keep. Hashed, compared and freed on the pool.
void share_alike_mesh_lists(std::span<GeometryMesh> meshes);

}  // namespace quelmar
