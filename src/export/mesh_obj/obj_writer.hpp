#pragma once

// The whole model as Wavefront OBJ: millimetres, Z up (the model's own axes),
// one group per element named by its category and id, vertices and faces
// only. Walls a join changed go out as their joined solids. A vertex without
// finite coordinates
// is left out (the later ones are numbered on), and a face that uses it or an
// index beyond its mesh's vertices is skipped, as the STL and GLB writers
// skip such triangles.

#include <cstdint>
#include <vector>

#include "src/export/mesh_walk/mesh_left_out.hpp"
#include "src/model/model.hpp"

namespace dorvek {

// The file's bytes (UTF-8, line feeds). Only reads the model; cannot fail.
std::vector<std::uint8_t> write_obj(const Model& model);

// As above, adding to `left_out` the faces skipped.
std::vector<std::uint8_t> write_obj(const Model& model, MeshLeftOut& left_out);

}  // namespace dorvek
