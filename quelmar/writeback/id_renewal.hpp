#pragma once

// Element ids inside decoded objects. A writer that copies an element's
// record under a new id renews the old id throughout the copy and refuses
// the copy when the old id survives anywhere it could not renew, so that a
// copy never keeps pointing at the element it was copied from; a writer that
// points an object at another element rewrites one element-id value.

#include <cstdint>
#include <expected>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "quelmar/archive/decoded_record.hpp"
#include "quelmar/base/refusable.hpp"
#include "quelmar/schema/class_table.hpp"

namespace quelmar {

// Whether an `Int` equal to `n` occurs anywhere in the value (list items and
// embedded objects' field values, depth-first).
bool contains_int(const ArchiveValue& value, std::int64_t n);

// Whether the field, or any field inside its value (embedded objects, the
// objects of lists), has that name.
bool has_field_named(const ObjectField& field, std::string_view name);

// Replaces, in every embedded object inside `value`, each field named
// "m_id", "m_tag", "m_id64" or "m_elementId" whose value is `Int` `old_id`
// by `Int` `new_id`, counting the replacements in `count`; every other field
// is searched recursively. Never fails.
void renew_id_fields(ArchiveValue& value, std::int64_t old_id, std::int64_t new_id,
                     std::uint64_t& count);

// Renews `old_id` as `new_id` in the renewable id fields of every object of
// a copied record. The ascending positions of the changed objects, or "the
// element id appears in a place the copy cannot renew" when the old id is
// still found in an object afterwards (the objects stay renewed as far as
// they got; the caller discards them).
NumbersOrRefusal renew_ids_in_copied_objects(const ClassTable& table,
                                             std::span<ObjectEntry> objects, std::int64_t old_id,
                                             std::int64_t new_id);

// Points an element-id value ({"m_id": {"m_id" | "m_id64": Int}}) at
// `new_id`. "unexpected ElementId shape" for any other shape, leaving the
// value unchanged.
std::expected<void, std::string> replace_element_id_in_value(ArchiveValue& value,
                                                             std::int64_t new_id);

}  // namespace quelmar
