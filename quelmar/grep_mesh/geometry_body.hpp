#pragma once

// The CBOR body of the engine-state snapshot: the 24 keyed fields of
// ModelGeometry (everything but the meshes, the placements, the demolished
// group and the diagnostics) and a list of texts, as one CBOR map keyed by
// field name.
//
// Written form: definite lengths, shortest integers, floats in the narrowest
// exact width; "texts" first, then the fields in ModelGeometry's order.
// "texts" holds each class name and reference field name once, in first-use
// order, and `classes` values and the field names of `refs` are unsigned
// positions in it. Records (ElementInfo, ParamDefMeta, ParamBindingMeta,
// CompoundTypeInfo, CompoundLayerInfo, TypeParamRaw) are arrays holding
// every member by position, in the order of the reader's field names, null
// standing for an absent optional: a project repeats them per element, where
// names would outweigh the values. Maps by id have integer keys; sets and
// lists are arrays; pairs and fixed-size arrays are arrays of that many
// items; a ParamValue is a one-entry map {variant name: value}.
//
// Read form: any order of keys, text or byte-string keys, definite or
// indefinite lengths, tags anywhere, byte strings standing for lists of
// numbers, ParamValue also as a variant-name text followed by its value;
// keys that name no field are skipped. A record is a map by field name or
// an array by position, which may leave out trailing members but holds no
// more than the record has. A class name or reference field name is a text
// or a position in "texts", which must come before it. A repeated key is
// refused ("duplicate field `names`"), as is a missing required one
// ("missing field `names`"); nine fields and some record members have
// defaults. A fixed-length list with more elements than its position takes
// is refused, since its surplus would shift every later read. Nesting is
// limited to 256 levels. Bytes after the top-level item are not read.

#include <cstdint>
#include <span>
#include <vector>

#include "quelmar/cbor/decode_error.hpp"
#include "quelmar/grep_mesh/model_geometry.hpp"

namespace quelmar {

// Appends the body of `model` to `out`.
void write_geometry_body(const ModelGeometry& model, std::vector<std::uint8_t>& out);

// At most this many element infos a run of geometry_body_pieces writes on
// the pool.
inline constexpr std::size_t kGeometryInfosPerRun = 2'048;

// The same bytes as pieces which, joined in order, are them: with more than
// one run of infos and more than one thread, the runs of element infos and
// the other fields are written side by side on the pool, each into a piece
// of its own, after a first pass (on the pool too) that builds the text
// table in the order one pass gives it.
[[nodiscard]] std::vector<std::vector<std::uint8_t>> geometry_body_pieces(
    const ModelGeometry& model, std::size_t infos_per_run = kGeometryInfosPerRun);

// Decodes a body into a model whose meshes, placements, demolished group and
// diagnostics are empty.
[[nodiscard]] cbor::DecodeResult<ModelGeometry> read_geometry_body(
    std::span<const std::uint8_t> body);

}  // namespace quelmar
