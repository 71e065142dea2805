#pragma once

// The largest file each importer reads, checked on the file's length before
// a byte of it is read or a buffer reserved for it. These importers read
// their file whole into memory before they parse it, so the limit is what
// the file may cost in memory; each is derived here from the bounds the
// readers declare, and nowhere else written out.
//
// Point clouds (.las, .ply, .xyz, .npy, ...) are not here: their readers
// stream the file and keep a sample of a fixed budget, so a long file costs
// time, not memory. Revit files have their own limit (kMaxModelFileBytes)
// and are refused by their first bytes when they are no Revit file.

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "src/model/dxf_import/dxf_reader.hpp"
#include "src/model/ifc_import/ifc_reader.hpp"
#include "src/model/mesh_import/gltf_mesh_reader.hpp"
#include "src/model/mesh_import/mesh_file_reader.hpp"

namespace dorvek {

// File bytes allowed per triangle a mesh or IFC import can take: a binary
// STL triangle takes 50, an OBJ or IFC triangle with its share of vertices
// some 40 to 60 of text; a file longer than the readers' triangle bound at
// this rate holds more than they would import.
inline constexpr std::uint64_t kImportFileBytesPerTriangle = 64;
// File bytes allowed per DXF segment: a LINE with its handle, layer and
// group codes takes some 150 to 300 bytes.
inline constexpr std::uint64_t kImportFileBytesPerDxfSegment = 512;

inline constexpr std::uint64_t kMaxObjFileBytes =
    kMaxImportedMeshTriangles * kImportFileBytesPerTriangle;
inline constexpr std::uint64_t kMaxStlFileBytes =
    kMaxImportedMeshTriangles * kImportFileBytesPerTriangle;
// A binary glTF holds its buffer in the file, so it may be as long as one
// buffer file; a text glTF may embed its buffers as base64 (4 bytes for 3).
inline constexpr std::uint64_t kMaxGlbFileBytes = kMaxGltfBufferFileBytes;
inline constexpr std::uint64_t kMaxGltfFileBytes = kMaxGltfBufferFileBytes / 3 * 4;
inline constexpr std::uint64_t kMaxIfcFileBytes =
    kMaxIfcFileTriangles * kImportFileBytesPerTriangle;
inline constexpr std::uint64_t kMaxDxfFileBytes = kMaxDxfSegments * kImportFileBytesPerDxfSegment;

struct ImportFileLimit {
  std::string_view extension;  // lower case, without the dot
  std::string_view format;     // as shown to the user
  std::uint64_t max_bytes = 0;
};

inline constexpr std::array<ImportFileLimit, 6> kImportFileLimits = {{
    {"ifc", "IFC", kMaxIfcFileBytes},
    {"obj", "OBJ", kMaxObjFileBytes},
    {"stl", "STL", kMaxStlFileBytes},
    {"glb", "GLB", kMaxGlbFileBytes},
    {"gltf", "glTF", kMaxGltfFileBytes},
    {"dxf", "DXF", kMaxDxfFileBytes},
}};

// The limit of the format a file name's extension names (ASCII letter case
// ignored); none for any other name.
const ImportFileLimit* import_file_limit(std::string_view file_name);

// Why a file of `size` bytes named `file_name` is not imported, or none:
// "Файл «…» слишком большой для импорта …".
std::optional<std::string> import_file_size_refusal(std::string_view file_name, std::uint64_t size);

}  // namespace dorvek
