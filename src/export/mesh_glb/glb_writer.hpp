#pragma once

// The whole model as one binary glTF 2.0 file (GLB): metres with Y up, one
// mesh "DORVEK_Model" with an opaque and a glass primitive whose vertices
// carry colours chosen from the materials, the IFC class and the category.
// Compound walls go out as their placed meshes: the cleaned wall layer
// solids are not built by this writer.

#include <cstdint>
#include <expected>
#include <string>
#include <vector>

#include "src/model/model.hpp"

namespace dorvek {

// The file's bytes, or the reason when the file would be longer than its
// 32-bit lengths hold (4 GiB). A triangle that names a vertex its mesh does
// not have, or has a corner without finite coordinates, is left out. With no
// triangle left the scene has no nodes, and the file has no buffer, buffer
// views, accessors or binary chunk (glTF allows no empty list). Only reads
// the model.
std::expected<std::vector<std::uint8_t>, std::string> write_glb(const Model& model);

}  // namespace dorvek
