#pragma once

// Triangles of a glTF 2.0 document, binary (GLB) or as JSON text: every
// triangle primitive of every mesh the default scene's nodes place (every
// mesh once, unplaced, when the document has no scene), its node
// transforms applied, from metres with Y up to millimetres with Z up.
// Buffers are the GLB's own binary chunk, base64 data URIs, or files the
// document names by relative URIs inside its own folder (`folder`; empty
// when the document's folder is unknown, and such buffers are refused):
// an absolute URI, one with a scheme, or one that leads out of the folder
// (also through a link) is refused with the reason, as are missing,
// over-large or short buffer files, broken headers, chunks and references. Primitives that are not
// triangle lists, or whose accessors do not fit their buffers, are skipped and counted; node
// hierarchies are followed to a bounded depth.

#include <cstdint>
#include <filesystem>
#include <span>

#include "src/model/mesh_import/mesh_file_reader.hpp"

namespace dorvek {

inline constexpr unsigned kMaxGltfNodeDepth = 64;
inline constexpr std::uint64_t kMaxGltfNodeVisits = 250'000;
// One buffer file, and all of a document's together.
inline constexpr std::uint64_t kMaxGltfBufferFileBytes = 1ull << 30;
inline constexpr std::uint64_t kMaxGltfBufferFilesBytes = 2ull << 30;

[[nodiscard]] std::expected<ImportedMesh, std::string> read_glb(
    std::span<const std::uint8_t> bytes, const std::filesystem::path& folder = {});
[[nodiscard]] std::expected<ImportedMesh, std::string> read_gltf_text(
    std::span<const std::uint8_t> bytes, const std::filesystem::path& folder = {});

}  // namespace dorvek
