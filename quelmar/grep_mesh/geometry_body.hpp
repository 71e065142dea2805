#pragma once

// The CBOR body of the engine-state snapshot: the 24 keyed fields of
// ModelGeometry (everything but the meshes, the placements, the demolished
// group and the diagnostics) as one CBOR map keyed by field name.
//
// Written form: definite lengths, shortest integers, floats in the narrowest
// exact width, fields in ModelGeometry's order; records (ElementInfo,
// ParamDefMeta, ParamBindingMeta, CompoundTypeInfo, CompoundLayerInfo,
// TypeParamRaw) as maps by field name; maps by id with integer keys; sets
// and lists as arrays; pairs and fixed-size arrays as arrays of that many
// items; a ParamValue as a one-entry map {variant name: value}. An
// ElementInfo writes its optional members only when set (has-cutout only
// when true), the others always, null standing for an absent optional.
// An empty model's body is 336 bytes.
//
// Read form: any order of keys, text or byte-string keys, definite or
// indefinite lengths, tags anywhere, byte strings standing for lists of
// numbers, ParamValue also as a variant-name text followed by its value;
// keys that name no field are skipped. A repeated key is refused ("duplicate
// field `names`"), as is a missing required one ("missing field `names`");
// eight fields and some record members have defaults. A fixed-length list
// with more elements than its position takes is refused, since its surplus
// would shift every later read. Nesting is limited to 256 levels. Bytes after
// the top-level item are not read.

#include <cstdint>
#include <span>
#include <vector>

#include "quelmar/cbor/decode_error.hpp"
#include "quelmar/grep_mesh/model_geometry.hpp"

namespace quelmar {

// Appends the body of `model` to `out`.
void write_geometry_body(const ModelGeometry& model, std::vector<std::uint8_t>& out);

// Decodes a body into a model whose meshes, placements, demolished group and
// diagnostics are empty.
[[nodiscard]] cbor::DecodeResult<ModelGeometry> read_geometry_body(
    std::span<const std::uint8_t> body);

}  // namespace quelmar
