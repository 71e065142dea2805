#pragma once

// The field readers of field_values.hpp, by a name's number
// (named_field_lookup.hpp) instead of its text: the element pass asks a
// dozen names of every element's root, which holds hundreds of fields, and
// comparing each field's text with the name's was most of what the facts
// of a record cost past its decoding. They find what the readers by text
// find, for names of the process's table (every class table read from a
// file names its fields there).

#include <cstdint>
#include <optional>
#include <string>

#include "quelmar/archive/archive_value.hpp"
#include "quelmar/archive/decoded_record.hpp"
#include "quelmar/archive/field_values.hpp"
#include "quelmar/archive/named_field_lookup.hpp"

namespace quelmar {

inline std::optional<std::int64_t> field_element_id(const Object& object, FieldName name) {
  const ArchiveValue* value = last_field_named(object, name);
  return value ? element_id_of_value(*value) : std::nullopt;
}

inline std::optional<std::int64_t> positive_field_element_id(const Object& object, FieldName name) {
  const auto id = field_element_id(object, name);
  if (!id || *id <= 0) return std::nullopt;
  return id;
}

inline const std::string* text_field(const Object& object, FieldName name) {
  const ArchiveValue* value = last_field_named(object, name);
  const auto* text = value ? value->get_if<av::Str>() : nullptr;
  return text ? &text->value : nullptr;
}

// `DecodedRecord::single_field_pointer_target`: the one decoded target
// when the last field of that name holds exactly one non-null owning
// pointer and the fields of that name lead to no other.
inline std::optional<std::uint64_t> single_pointer_target_named(const DecodedRecord& record,
                                                                std::uint64_t position,
                                                                FieldName name) {
  if (position >= record.objects.size()) return std::nullopt;
  const ArchiveValue* value = last_field_named(record.objects[position].object, name);
  if (!value || value->count_pointers() != 1) return std::nullopt;
  std::optional<std::uint64_t> single;
  bool more = false;
  for_each_pointer_target_named(record, position, name, [&](std::uint64_t target) {
    more = single.has_value();
    single = target;
    return !more;
  });
  if (more) return std::nullopt;
  return single;
}

// A field's value that counts as empty: none (the field is missing),
// `Null`, or a list of no items.
inline bool empty_value(const ArchiveValue* value) {
  if (!value || value->is<av::Null>()) return true;
  return list_item_count(value) == 0;
}

// A field's value that is a `Bool` holding false: a missing field or a
// value of another kind is not.
inline bool holds_false(const ArchiveValue* value) {
  const auto* flag = value ? value->get_if<av::Bool>() : nullptr;
  return flag && !flag->value;
}

inline std::optional<bool> bool_field(const Object& object, FieldName name) {
  const ArchiveValue* value = last_field_named(object, name);
  const auto* flag = value ? value->get_if<av::Bool>() : nullptr;
  if (!flag) return std::nullopt;
  return flag->value;
}

}  // namespace quelmar
