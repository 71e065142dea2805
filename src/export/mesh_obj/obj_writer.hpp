#pragma once

// The whole model as Wavefront OBJ: millimetres, Z up (the model's own axes),
// one group per element named by its category and id, vertices and faces
// only. Compound walls go out as their placed meshes: the cleaned wall layer
// solids are not built by this writer. A vertex without finite coordinates
// is left out (the later ones are numbered on), and a face that uses it or an
// index beyond its mesh's vertices is skipped, as the STL and GLB writers
// skip such triangles.

#include <cstdint>
#include <vector>

#include "src/model/model.hpp"

namespace dorvek {

// The file's bytes (UTF-8, line feeds). Only reads the model; cannot fail.
std::vector<std::uint8_t> write_obj(const Model& model);

}  // namespace dorvek
