#pragma once

// The whole model as one binary glTF 2.0 file (GLB): metres with Y up, one
// mesh "DORVEK_Model" with an opaque and a glass primitive whose vertices
// carry colours chosen from the materials, the IFC class and the category.
// Compound walls go out as their placed meshes: the cleaned wall layer
// solids are not built by this writer.

#include <cstdint>
#include <vector>

#include "src/model/model.hpp"

namespace dorvek {

// The file's bytes. Only reads the model; cannot fail.
std::vector<std::uint8_t> write_glb(const Model& model);

}  // namespace dorvek
