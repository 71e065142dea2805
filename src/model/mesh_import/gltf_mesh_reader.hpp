#pragma once

// Triangles of a glTF 2.0 document, binary (GLB) or as JSON text: every
// triangle primitive of every mesh the default scene's nodes place (every
// mesh once, unplaced, when the document has no scene), its node
// transforms applied, from metres with Y up to millimetres with Z up.
// Buffers are the GLB's own binary chunk or base64 data URIs: a document
// whose buffers live in files beside it is refused with the reason, as are
// broken headers, chunks and references. Primitives that are not triangle
// lists, or whose accessors do not fit their buffers, are skipped and
// counted; node hierarchies are followed to a bounded depth.

#include <cstdint>
#include <span>

#include "src/model/mesh_import/mesh_file_reader.hpp"

namespace dorvek {

inline constexpr unsigned kMaxGltfNodeDepth = 64;
inline constexpr std::uint64_t kMaxGltfNodeVisits = 250'000;

std::expected<ImportedMesh, std::string> read_glb(std::span<const std::uint8_t> bytes);
std::expected<ImportedMesh, std::string> read_gltf_text(std::span<const std::uint8_t> bytes);

}  // namespace dorvek
