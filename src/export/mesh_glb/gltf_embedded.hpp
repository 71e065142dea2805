#pragma once

// The model as a text glTF 2.0 file: the GLB's JSON, pretty-printed with two
// spaces and its members in byte order, with the binary chunk embedded in the
// buffer as a base64 data URI ("data:application/octet-stream;base64,...").
// A model without geometry has no buffer, so nothing is embedded.

#include <cstdint>
#include <expected>
#include <span>
#include <string>
#include <vector>

#include "src/export/mesh_walk/mesh_left_out.hpp"
#include "src/model/model.hpp"

namespace dorvek {

// The file's bytes, or the GLB writer's refusal. Only reads the model.
std::expected<std::vector<std::uint8_t>, std::string> glb_to_gltf_embedded(const Model& model);

// As above, adding to `left_out` the triangles the GLB leaves out.
std::expected<std::vector<std::uint8_t>, std::string> glb_to_gltf_embedded(const Model& model,
                                                                           MeshLeftOut& left_out);

// The text glTF of GLB bytes; "{}" when they are not a GLB whose JSON chunk
// parses. Exposed for the tests and the fuzz target.
std::vector<std::uint8_t> gltf_embedded_from_glb(std::span<const std::uint8_t> glb);

}  // namespace dorvek
