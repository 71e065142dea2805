#pragma once

// Reading one field of a decoded object as the value a reader wants: an
// element id, a text, a flag, a number. Every reader of decoded records uses
// these, so that "a number" or "an element id" means the same thing in every
// module. A field that is missing or holds another kind of value reads as
// none (null for texts), never as an error: readers decide what a missing
// field means.

#include <cstddef>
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

// A list in either form the decoder gives it: item by item (`List`) or,
// for plain numbers, compactly (`Numbers`, see NumberLists::Packed). A
// reader that walks a list's items takes them through these two, so that
// it reads a record decoded either way alike.
//
// The number of items; none for a value that is no list, or null.
std::optional<std::size_t> list_item_count(const ArchiveValue* value);
// Calls `visit(const ArchiveValue&)` with each item in order, a compact
// number as the `List` would hold it, until `visit` returns false; false
// when the value is no list (nothing visited).
template <class Visit>
bool for_each_list_item(const ArchiveValue* value, Visit&& visit) {
  if (!value) return false;
  if (const auto* list = value->get_if<av::List>()) {
    for (const ArchiveValue& item : list->items)
      if (!visit(item)) break;
    return true;
  }
  const auto* numbers = value->get_if<av::Numbers>();
  if (!numbers) return false;
  for (std::size_t i = 0; i < numbers->size(); ++i)
    if (!visit(numbers->item(i))) break;
  return true;
}

// Byte data Revit stores as a list of small integers (image and preview
// bytes): every item must be an `Int` from 0 to 255. The first item that is
// not gives none, never a partial string; an empty list gives no bytes.
std::optional<std::vector<std::uint8_t>> archive_list_to_bytes(std::span<const ArchiveValue> items);

}  // namespace quelmar
