#pragma once

// The source id of a model imported from a mesh or IFC file: it has no Revit
// bytes of its own to hash, so the digest is taken over what the import made
// of the file: SHA-256 of "DORVEK imported review source v1", a zero byte,
// the compact JSON text of the element map and then every mesh of the shared
// table (position count, positions, index count, indices; little-endian).
//
// The element map's JSON form: one object whose keys are the element ids in
// decimal, ascending; each value an object with, in this order,
//   "id" (integer), "ifc", "name" (texts), "level" (integer or null),
//   "parts" ([{"mesh_index": integer, "transform": [12 numbers]}, ...]),
//   "lo", "hi" ([x, y, z] feet), "insert" ([4 numbers] or null),
//   "wall_line" ({"start": [3], "end": [3], "height", "thickness"} or null),
//   "params" ([[parameter id, {"Double"|"Int"|"Text"|"Id": value}], ...]),
//   "type_id" (integer or null);
// numbers in their shortest round-trip form, NaN and infinities as null. The
// text is streamed into the digest, never held whole.

#include <expected>
#include <filesystem>
#include <string>

namespace dorvek {

struct Model;

// Whether the file name's extension (after its last dot; a name whose only
// dot leads has none) is, in any letter case, gltf, glb, ifc, obj or stl.
bool imported_model_path(const std::filesystem::path& path);

// The digest as 64 lower-case hex digits, or the JSON writer's error text.
std::expected<std::string, std::string> imported_model_digest(const Model& model);

}  // namespace dorvek
