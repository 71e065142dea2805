#pragma once

// Small lookups on decoded objects that the native readers and writers of
// element records share: a numbered parameter out of a parameter set, two
// field lists compared while some names are ignored, a point field that must
// lie in the plane, and the record edit that changes nothing. None fails:
// absence is none (or false), and each caller words its own refusal. Where a
// name occurs twice, the last field of that name decides, as `Object::field`
// reads it.

#include <array>
#include <cstdint>
#include <expected>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "quelmar/archive/archive_value.hpp"
#include "quelmar/archive/decoded_record.hpp"
#include "quelmar/schema/class_table.hpp"
// `no_change_edit` comes with the record edits.
#include "quelmar/writeback/record_edit.hpp"

namespace quelmar {

// The number stored for `param_id` in the items of a parameter set (the
// "m_paramSet" list of a "ParamValueSet..." object): the first `Obj` item
// whose "m_paramId" names that id and whose "m_value" is an `Int` (as a
// double), `F32` (widened) or `F64`. Items of other kinds, other ids or
// other value kinds are passed over.
std::optional<double> param_set_number(std::span<const ArchiveValue> items, std::int64_t param_id);

// The two lists equal in order once every field named in `ignored` is left
// out of both: equal names (byte for byte) with structurally equal values,
// and neither list has a field left over. Class tags are the caller's to
// compare.
bool fields_equal_ignoring(std::span<const ObjectField> a, std::span<const ObjectField> b,
                           std::span<const std::string_view> ignored);

// (x, y) of the point object held by the last field `name`: its last
// "m_xyz" holds exactly three numbers, x and y finite and |z| < 1e-8.
std::optional<std::array<double, 2>> planar_point_of_field(std::span<const ObjectField> fields,
                                                           std::string_view name);

}  // namespace quelmar
