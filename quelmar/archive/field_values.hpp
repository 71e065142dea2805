#pragma once

// Reading one field of a decoded object as the value a reader wants: an
// element id, a text, a flag, a number. Every reader of decoded records uses
// these, so that "a number" or "an element id" means the same thing in every
// module. A field that is missing or holds another kind of value reads as
// none (null for texts), never as an error: readers decide what a missing
// field means.

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "quelmar/archive/archive_value.hpp"

namespace quelmar {

// The element id the last field `name` holds (see `element_id_of_value`).
std::optional<std::int64_t> field_element_id(const Object& object, std::string_view name);
// The same when it is greater than 0: a real element, not "none" (-1).
std::optional<std::int64_t> positive_field_element_id(const Object& object, std::string_view name);
// The text of a `Str` field; null otherwise. Points into the object.
const std::string* text_field(const Object& object, std::string_view name);
// The flag of a `Bool` field.
std::optional<bool> bool_field(const Object& object, std::string_view name);

// A number stored as `Int`, `F32` or `F64`; none for other values or null.
std::optional<double> number_of(const ArchiveValue& value);
std::optional<double> number_of(const ArchiveValue* value);
// The same, but none for infinities and NaN as well.
std::optional<double> finite_number(const ArchiveValue& value);
// The integer of an `Int` value; none for other values or null.
std::optional<std::int64_t> int_of(const ArchiveValue* value);

// Byte data Revit stores as a list of small integers (image and preview
// bytes): every item must be an `Int` from 0 to 255. The first item that is
// not gives none, never a partial string; an empty list gives no bytes.
std::optional<std::vector<std::uint8_t>> archive_list_to_bytes(std::span<const ArchiveValue> items);

}  // namespace quelmar
