/*
 * Turns stored archive values into plain numbers, points, transforms and ids. Where a reader comes
 * in two forms, they differ only in how the field is found, by text or by `FieldName`; one shared
 * conversion follows, so a change to it reaches both. Failure travels as a null pointer or an
 * empty optional, and nothing here keeps state between calls.
 */
#include "quelmar/grep_mesh/geometry_fields.hpp"

#include <cmath>
#include <limits>

#include "quelmar/archive/field_values.hpp"
#include "quelmar/archive/named_field_lookup.hpp"

namespace quelmar {

namespace {

std::optional<Vec3> xyz_of(const ArchiveValue* v) {
  if (!v) return std::nullopt;
  return v->xyz();
}

// A stored −1 reads the same as a missing field, while a stored NaN gives 0, since it does count
// as a number.
std::int64_t number_id_of(const ArchiveValue* v) {
  if (!v) return -1;
  const auto n = v->first_number();
  return n ? number_to_id(*n) : -1;
}

}  // namespace

std::optional<std::int64_t> read_int_field(const Object& object, std::string_view name) {
  return int_of(object.field(name));
}

std::optional<std::int64_t> read_int_field(const Object& object, FieldName name) {
  return int_of(last_field_named(object, name));
}

std::optional<std::uint64_t> first_pointer_target(const DecodedRecord& record,
                                                  std::uint64_t position, std::string_view name) {
  return record.first_field_pointer_target(position, name);
}

std::optional<std::uint64_t> first_pointer_target(const DecodedRecord& record,
                                                  std::uint64_t position, FieldName name) {
  return first_pointer_target_named(record, position, name);
}

std::optional<double> read_number_field(const Object& object, std::string_view name) {
  return number_of(object.field(name));
}

std::optional<double> read_number_field(const Object& object, FieldName name) {
  return number_of(last_field_named(object, name));
}

std::optional<Vec3> read_xyz_field(const Object& object, std::string_view name) {
  return xyz_of(object.field(name));
}

std::optional<Vec3> read_xyz_field(const Object& object, FieldName name) {
  return xyz_of(last_field_named(object, name));
}

std::optional<Transform> read_transform(const ArchiveValue& value) {
  const auto* obj = value.get_if<av::Obj>();
  if (!obj || obj->fields.empty()) return std::nullopt;
  const ArchiveValue* matrix = last_field_named(*obj, "m_3x3"_field);
  const ArchiveValue* origin = last_field_named(*obj, "m_or"_field);
  // Both parts are required: no identity matrix or zero origin stands in for a missing one.
  if (!matrix || !origin) return std::nullopt;
  const auto m = matrix->numbers9();
  const auto o = origin->xyz();
  if (!m || !o) return std::nullopt;
  const auto& n = *m;
  // Stored rows 1 2 3, 4 5 6, 7 8 9 give the basis vectors (1,4,7), (2,5,8) and (3,6,9).
  return Transform{{n[0], n[3], n[6]}, {n[1], n[4], n[7]}, {n[2], n[5], n[8]}, *o};
}

std::span<const ArchiveValue> list_field_items(const Object& object, std::string_view name) {
  const ArchiveValue* v = object.field(name);
  if (!v) return {};
  if (const auto* list = v->get_if<av::List>()) return list->items;
  // The span points at the field's own value, not a copy, so it is valid only as long as that
  // value.
  if (v->is<av::Ref>()) return {v, 1};
  return {};
}

std::int64_t number_to_id(double number) {
  // Tested first because NaN fails both comparisons below and would reach the cast, which is
  // undefined for it.
  if (std::isnan(number)) return 0;
  // 2^63 is exactly representable; everything at or above it saturates.
  constexpr double kLimit = 9223372036854775808.0;
  if (number >= kLimit) return std::numeric_limits<std::int64_t>::max();
  if (number <= -kLimit) return std::numeric_limits<std::int64_t>::min();
  // Only values inside the range arrive here, so the cast is defined: 2.9 gives 2 and −2.9 gives
  // −2.
  return static_cast<std::int64_t>(number);
}

std::int64_t field_number_id(const Object& object, std::string_view name) {
  return number_id_of(object.field(name));
}

std::int64_t field_number_id(const Object& object, FieldName name) {
  return number_id_of(last_field_named(object, name));
}

}  // namespace quelmar
