#pragma once

// The building model's stored form inside the model snapshot: MessagePack,
// every record a fixarray of its values in field order (or, with field names
// on, a fixmap keyed by field name), lists as arrays, absent optionals nil,
// floats always float64, enum variants by name. Entities are internally
// tagged (["Project", name, description, long_name] / {"kind": ...}),
// property values adjacently tagged (["LengthFeet", 10.0]), solids and
// profiles externally tagged ({"FacetedBrep": [...]}).
//
// Reading accepts both record forms, skips map keys it does not know, and
// fails with the first error, whose text names what was found and what was
// expected ("invalid length 2, expected struct variant IfcEntity::Project
// with 3 elements", "missing field `kind`", ...). Entities are read from a
// buffered copy of their value, everything else straight from the stream;
// the two differ only in a few texts (values left over in an array: "...
// elements in sequence" inside an entity, "array had incorrect length,
// expected N" outside).
//
// Nesting: no value may nest more than kMaxIfcModelNesting arrays and maps
// deep, counting the model's own record and whatever encloses it in the
// snapshot ("depth limit exceeded"). Each Boolean solid level takes two.
// Neither reading nor writing recurses on the C++ stack.

#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "quelmar/base/error.hpp"
#include "quelmar/ifc/ifc_model.hpp"
#include "quelmar/ifc/msgpack_writer.hpp"

namespace quelmar {

inline constexpr std::size_t kMaxIfcModelNesting = 1024;

// Appends the model's stored form. Writing cannot fail; the caller decides
// beforehand (ifc_model_nesting) whether the reader could read it back.
void write_ifc_model(const IfcModel& model, MsgpackWriter& out);
void write_ifc_entity(const IfcEntity& entity, MsgpackWriter& out);

// How many arrays and maps deep the stored form of the model nests, the
// model's own record counting as one.
std::size_t ifc_model_nesting(const IfcModel& model,
                              MsgpackFieldNames names = MsgpackFieldNames::Off);

// Appends the model's stored form to `out` (the snapshot's one growing
// buffer) and returns true; or appends nothing and returns false when the
// model nests deeper than the reader can read back from inside
// `enclosing_levels` levels of the snapshot: such a model is stored as no
// snapshot, never as bytes the reader refuses.
[[nodiscard]] bool encode_ifc_model(const IfcModel& model, std::vector<std::uint8_t>& out,
                                    MsgpackFieldNames names = MsgpackFieldNames::Off,
                                    std::size_t enclosing_levels = 0);

// The same into a buffer of its own; none when the model nests too deep.
std::optional<std::vector<std::uint8_t>> encode_ifc_model(
    const IfcModel& model, MsgpackFieldNames names = MsgpackFieldNames::Off,
    std::size_t enclosing_levels = 0);

// Entities a run of encode_ifc_model_pieces writes on the pool.
inline constexpr std::size_t kIfcEntitiesPerRun = 2'048;

// The same bytes as encode_ifc_model, as pieces which joined in order are
// them: with more than one run of entities and more than one thread, the
// runs are written side by side on the pool, each into a piece of its own,
// after a first pass (on the pool too) that builds the text table in the
// order one pass gives it. None when the model nests too deep.
std::optional<std::vector<std::vector<std::uint8_t>>> encode_ifc_model_pieces(
    const IfcModel& model, MsgpackFieldNames names = MsgpackFieldNames::Off,
    std::size_t enclosing_levels = 0, std::size_t entities_per_run = kIfcEntitiesPerRun);

// Reads one model starting at `offset` and moves `offset` past it. The
// value stands `enclosing_levels` deep in the snapshot. On success every
// index of the model lies inside the list it names (check_ifc_model_indexes),
// so consumers may index without checking; a failure is a decode error
// (RvtErrorKind::MalformedData) and the snapshot counts as a cache miss.
[[nodiscard]] RvtResult<IfcModel> read_ifc_model(std::span<const std::uint8_t> bytes,
                                                 std::size_t& offset,
                                                 std::size_t enclosing_levels = 0);

// The whole of `bytes` as one model; bytes left after it are an error.
[[nodiscard]] RvtResult<IfcModel> decode_ifc_model(std::span<const std::uint8_t> bytes);

// The stored form leaves indexes unchecked; this is the one check a restored
// model passes before anybody indexes with it: storey, material, host,
// layer-set, profile-set and representation-map indexes of the elements, the
// material indexes of layers and profiles, and the triangle corners of every
// faceted solid. The message names the first index that points past its list.
[[nodiscard]] std::optional<std::string> check_ifc_model_indexes(const IfcModel& model);

}  // namespace quelmar
