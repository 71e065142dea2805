#pragma once

// The whole model as one binary glTF 2.0 file (GLB): metres with Y up, one
// mesh "DORVEK_Model" with an opaque and a glass primitive whose vertices
// carry colours chosen from the materials, the IFC class and the category.
// Walls a join changed go out as their joined solids.

#include <cstdint>
#include <expected>
#include <string>
#include <vector>

#include "src/export/mesh_walk/mesh_left_out.hpp"
#include "src/model/model.hpp"

namespace dorvek {

// The file's bytes, or the reason when the file would be longer than its
// 32-bit lengths hold (4 GiB). A triangle that names a vertex its mesh does
// not have, or has a corner without finite coordinates, is left out. With no
// triangle left the scene has no nodes, and the file has no buffer, buffer
// views, accessors or binary chunk (glTF allows no empty list). Only reads
// the model.
std::expected<std::vector<std::uint8_t>, std::string> write_glb(const Model& model);

// As above, adding to `left_out` the triangles left out.
std::expected<std::vector<std::uint8_t>, std::string> write_glb(const Model& model,
                                                                MeshLeftOut& left_out);

}  // namespace dorvek
