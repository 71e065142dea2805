#pragma once

// Triangles of a mesh exchange file picked for import: STL (binary or ASCII)
// and Wavefront OBJ (and glTF, whose reader is beside this one). STL and OBJ carry bare numbers
// without a unit; they are taken as millimetres with Z up, as the editor's own OBJ export writes
// them and as building tools mostly do. A face with a corner index outside the file's vertices, or
// with a number that is not finite, is skipped and counted; a file that gives no triangle at all,
// is cut short or is of neither kind is refused with the (translated) reason.

#include <cstdint>
#include <expected>
#include <filesystem>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "src/model/ifc_import/ifc_mesh_basics.hpp"

namespace dorvek {

// More triangles than this the model's scene should not be asked to hold
// from one import (the IFC import's bound for a whole file).
inline constexpr std::size_t kMaxImportedMeshTriangles = 16'000'000;

struct ImportedMesh {
  std::vector<IfcTriangle> triangles_mm;
  std::uint64_t skipped_faces = 0;  // bad indices, non-finite or degenerate corners
};

// The mesh, or why it cannot be imported: no triangle, or more than the
// bound (for every reader of mesh files).
[[nodiscard]] std::expected<ImportedMesh, std::string> finished_mesh(ImportedMesh mesh);

// `format` is the file's extension in lower case: "stl", "obj", "glb" or
// "gltf" (see gltf_mesh_reader.hpp for the last two); `folder` is the one
// the file lies in, where a glTF document's buffer files are looked for.
[[nodiscard]] std::expected<ImportedMesh, std::string> read_mesh_file(
    std::span<const std::uint8_t> bytes, std::string_view format,
    const std::filesystem::path& folder = {});

[[nodiscard]] std::expected<ImportedMesh, std::string> read_stl(
    std::span<const std::uint8_t> bytes);
std::expected<ImportedMesh, std::string> read_obj(std::span<const std::uint8_t> bytes);

}  // namespace dorvek
