#pragma once

// Fingerprints of a linked document's elements: SHA-256 over what the link
// comparison looks at: the placed geometry (one digest per mesh instance:
// the mesh's positions, indices and material runs, and the placement), a
// fixed MessagePack record of the element (name, class, level, type,
// insertion point, wall line, category, pinned state and the parameters),
// and the digest of its type's parameters. Two loads of an unchanged link
// give equal fingerprints, so the comparison can tell changed elements
// without keeping the old ones.

#include <array>
#include <cstdint>
#include <expected>
#include <map>
#include <optional>
#include <span>
#include <string>
#include <utility>
#include <vector>

#include "quelmar/base/sha256.hpp"
#include "src/model/model_records.hpp"

namespace quelmar {
struct GeometryMesh;
struct TypeParamRaw;
struct Transform;
}  // namespace quelmar

namespace dorvek {

struct Model;

using ElementFingerprint = std::array<std::uint8_t, 32>;

// The record: an array of nine values — name, ifc, level, type_id, insert,
// wall_line, category id, pinned, and the parameters sorted by id (a stable
// sort, so equal ids keep their order). Absent values are nil.
std::vector<std::uint8_t> encode_link_content_record(const Element& element,
                                                     std::optional<std::int64_t> category_id,
                                                     bool pinned);

// The record's digest alone (no geometry, no type).
ElementFingerprint linked_element_fingerprint(const Element& element,
                                              std::optional<std::int64_t> category_id, bool pinned);

// A mesh's digest: the count of position values (u64), every position as
// f32, the count of indices (u64), every index as u32, then each material
// run's first vertex (u32) and material id (i64); all little-endian, no
// count before the runs. Normals do not count: they follow the positions.
ElementFingerprint mesh_content_digest(const quelmar::GeometryMesh& mesh);

// One placed mesh: the mesh's digest, then the placement's origin, x, y
// and z axes, each value an f64 little-endian.
ElementFingerprint mesh_part_digest(const ElementFingerprint& mesh,
                                    const quelmar::Transform& placement);

// A type's digest: the MessagePack array [the type's name or nil, its raw
// parameters sorted by id (stable)], each parameter [id, [formula, text,
// element id, real, int]].
ElementFingerprint type_params_digest(
    const std::optional<std::string>& name,
    const std::vector<std::pair<std::int64_t, quelmar::TypeParamRaw>>& params);

// What a reading works out once for the whole linked model: the digest of
// every mesh (historical ones included, by mesh index) and of every type
// that has raw parameters.
struct LinkedModelDigests {
  std::vector<ElementFingerprint> meshes;
  std::map<std::int64_t, ElementFingerprint> types;
};
LinkedModelDigests linked_model_digests(const Model& model);

// The content digest of an element of the linked `model`: its part digests
// sorted as byte strings (so the order of its instances does not count),
// the record (with the category the document's catalog records for the
// element, none when the catalog has no entry, no guess from its class, so
// a recategorised element shows as changed, and whether the linked model
// pins it), then its type's digest when its type has one. Refused when a
// part names a mesh the model does not have.
std::expected<ElementFingerprint, std::string> linked_element_fingerprint(
    const Model& model, const Element& element, const LinkedModelDigests& digests);

using quelmar::sha256_of;

// A parameter value as the snapshot writes it: a map of one entry, the
// variant name ("Double", "Int", "Text", "Id") and the value.
void write_param_value(const ParamValue& value, std::vector<std::uint8_t>& out);

}  // namespace dorvek
