#pragma once

// Lookups of a decoded object's fields by a name's number (`FieldName`)
// instead of its text, for readers that look up the same few names in
// every object they pass: the mesh walk reads some of its fifty names from
// each node, face, edge, loop and surface of a record, and comparing each
// field's text with the name's was most of what those lookups cost.
//
// A number names one text for the life of the process (see `FieldName`),
// and every class table read from a file names its fields from the
// process's table, which the name here is resolved in, once, by the
// `"m_name"_field` literal; so these find exactly the fields the lookups by
// text in `Object::field` and `DecodedRecord` find. Names from a table of
// one's own (a test's `FieldNameTable`) are not found here.

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string_view>
#include <vector>

#include "quelmar/archive/decoded_record.hpp"
#include "quelmar/schema/field_name.hpp"

namespace quelmar {

// The text of a `_field` literal, as a template argument.
template <std::size_t N>
struct FieldNameLiteral {
  char text[N];
  consteval FieldNameLiteral(const char (&s)[N]) { std::copy_n(s, N, text); }  // NOLINT: implicit
  constexpr std::string_view view() const { return {text, N - 1}; }
};

// The name `"m_name"_field`, resolved on its first use at that spelling and
// kept: a test of a guard where a lookup by text would compare texts.
template <FieldNameLiteral S>
FieldName operator""_field() {
  static const FieldName name = FieldName::of(S.view());
  return name;
}

// The value of the last field with that name (later fields win), as
// `Object::field` gives it.
inline const ArchiveValue* last_field_named(const Object& object, FieldName name) {
  const FieldList& fields = object.fields;
  for (std::size_t i = fields.size(); i != 0; --i)
    if (fields[i - 1].name == name) return &fields[i - 1].value;
  return nullptr;
}

// Hands `take` the decoded targets of the owning pointers of the fields of
// that name of the object at `position`, in pointer order, until it returns
// false: `DecodedRecord::for_each_field_pointer_target` by number.
template <class Take>
void for_each_pointer_target_named(const DecodedRecord& record, std::uint64_t position,
                                   FieldName name, Take take) {
  for_each_pointer_target_of_fields(
      record, position, [name](const ObjectField& field) { return field.name == name; }, take);
}

// The first of those targets.
inline std::optional<std::uint64_t> first_pointer_target_named(const DecodedRecord& record,
                                                               std::uint64_t position,
                                                               FieldName name) {
  std::optional<std::uint64_t> first;
  for_each_pointer_target_named(record, position, name, [&](std::uint64_t target) {
    first = target;
    return false;
  });
  return first;
}

// All of them.
inline std::vector<std::uint64_t> pointer_targets_named(const DecodedRecord& record,
                                                        std::uint64_t position, FieldName name) {
  std::vector<std::uint64_t> out;
  for_each_pointer_target_named(record, position, name, [&](std::uint64_t target) {
    out.push_back(target);
    return true;
  });
  return out;
}

}  // namespace quelmar
