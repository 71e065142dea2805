#pragma once

// The whole model as binary STL: millimetres, Z up (the model's own axes),
// every triangle of every placed mesh in element order. The file is an
// 80-byte header "DORVEK 2026 Binary STL (mm, Z-up)" padded with zeros, the
// triangle count (32-bit little-endian) and 50 bytes per triangle: the unit
// face normal ((0, 0, 0) when it has no length), the three corners as 32-bit
// floats and a zero 16-bit attribute. A triangle that names a vertex its mesh
// does not have, or has a corner without finite coordinates, is left out.

#include <cstdint>
#include <expected>
#include <string>
#include <vector>

#include "src/export/mesh_walk/mesh_left_out.hpp"
#include "src/model/model.hpp"

namespace dorvek {

// The file's bytes, or the reason when the triangles are more than the
// format's 32-bit count holds. Only reads the model.
std::expected<std::vector<std::uint8_t>, std::string> write_stl(const Model& model);

// As above, adding to `left_out` the triangles left out.
std::expected<std::vector<std::uint8_t>, std::string> write_stl(const Model& model,
                                                                MeshLeftOut& left_out);

// The header text at the start of every file this writer makes.
inline constexpr std::string_view kStlHeaderText = "DORVEK 2026 Binary STL (mm, Z-up)";

}  // namespace dorvek
