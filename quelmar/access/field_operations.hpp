#pragma once

// Operations on single objects of an element record: a probe that decodes an
// encoded object only as far as a named field, the rewrite of an instance's
// placement transform, and the suffix of a nested type-id text.

#include <array>
#include <expected>
#include <optional>
#include <string>
#include <string_view>

#include "quelmar/access/archive_cursor.hpp"
#include "quelmar/archive/archive_value.hpp"

namespace quelmar {

// Decodes the fields of an object of class `tag` from the cursor, root base
// first, and returns the first field named `name` in storage order (so a
// base class's field wins over a derived one of the same name). None when
// the class is unknown or has no such field; the cursor ends after the
// field found. Given an arena, the value's field lists lie in it (see
// `decode_field_value`).
std::expected<std::optional<ArchiveValue>, DecodeError> probe_field_value(
    ArchiveCursor& cursor, std::uint16_t tag, std::string_view name, BlockArena* arena = nullptr);

using Matrix3 = std::array<std::array<double, 3>, 3>;

// Writes the rows and the origin into "m_Trf" -> "m_3x3" / "m_or" of an
// "InstanceInfo" object. Errors: "InstanceInfo without m_Trf",
// "unexpected m_3x3", "unexpected point field". The shape is checked
// before anything is written, so a refusal leaves the object unchanged.
std::expected<void, std::string> write_instance_transform(Object& instance_info,
                                                          const Matrix3& rows,
                                                          const std::array<double, 3>& origin);

// The text after `prefix` up to the first "-" of the last field `name`'s
// "m_typeId" (an `Obj` holding a `Str`); an empty type id gives an empty
// text, a type id without the prefix none.
std::optional<std::string> object_type_id_suffix(const Object& object, std::string_view name,
                                                 std::string_view prefix);

// The same reading under the name the readers of format options use.
inline std::optional<std::string> type_id_after_prefix(const Object& object, std::string_view name,
                                                       std::string_view prefix) {
  return object_type_id_suffix(object, name, prefix);
}

}  // namespace quelmar
