#pragma once

// Small readers for the values graphics objects store: numbers, points,
// transforms and list items. Points may be stored as lists, as objects with
// numeric fields or nested deeper; numbers are gathered depth-first and a
// stray boolean or text among them does not matter, but a wrong count does.
// The last field of a name decides; a value of the wrong form gives none,
// never an error.

#include <cstdint>
#include <optional>
#include <span>
#include <string_view>

#include "quelmar/archive/archive_value.hpp"
#include "quelmar/archive/decoded_record.hpp"
#include "quelmar/grep_mesh/transform.hpp"

namespace quelmar {

// Each by a name's text or, for the readers the mesh walk calls on every
// object it passes, by its number (named_field_lookup.hpp).
// The field's value when it is an `Int` itself.
std::optional<std::int64_t> read_int_field(const Object& object, std::string_view name);
std::optional<std::int64_t> read_int_field(const Object& object, FieldName name);
// The field's value when it is an `Int`, `F32` or `F64` itself.
std::optional<double> read_number_field(const Object& object, std::string_view name);
std::optional<double> read_number_field(const Object& object, FieldName name);
// Exactly three numbers inside the field's value.
std::optional<Vec3> read_xyz_field(const Object& object, std::string_view name);
std::optional<Vec3> read_xyz_field(const Object& object, FieldName name);
// An `Obj` with a 3×3 matrix `m_3x3` (row by row; the basis vectors are its
// columns) and an origin `m_or`.
std::optional<Transform> read_transform(const ArchiveValue& value);
// The items of a `List` field, the one value of a `Ref` field, else nothing.
std::span<const ArchiveValue> list_field_items(const Object& object, std::string_view name);

// The first decoded target of the first field of that name that has one.
std::optional<std::uint64_t> first_pointer_target(const DecodedRecord& record,
                                                  std::uint64_t position, std::string_view name);
std::optional<std::uint64_t> first_pointer_target(const DecodedRecord& record,
                                                  std::uint64_t position, FieldName name);

// A stored number as an element id: truncated toward zero, NaN giving 0 and
// values beyond the 64-bit range saturating.
std::int64_t number_to_id(double number);
// The first number inside the field as an id; −1 when the field is missing
// or holds no number.
std::int64_t field_number_id(const Object& object, std::string_view name);
std::int64_t field_number_id(const Object& object, FieldName name);

}  // namespace quelmar
