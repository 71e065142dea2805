#pragma once

// How `element_id_of_value` (archive_value.hpp) reads the value a field
// decodes to, told from the field's definition alone: for a reader that
// takes an element id straight from a record's bytes (plain_root_layout.hpp)
// instead of decoding the record for it. Defined beside `element_id_of_value`,
// so that a change to one is a change to both.

#include <optional>

#include "quelmar/archive/object_field_plan.hpp"
#include "quelmar/schema/class_table.hpp"

namespace quelmar {

// How the id of a value of `field` is read:
// - an integer kind: the id is the integer of that kind at the field's
//   first stored byte (an integer, or objects embedded whole one in the
//   other, each of one field, down to one): `step_integer` reads it;
// - `Other`: the value holds no id (a number, a text, a list, a pointer, an
//   object of no field or of one field under another name);
// - none where this does not follow the read: an identifier of several
//   fields, a compound (which reads as whatever its element reads as),
//   objects embedded more than `most_levels` deep one in the other, a class
//   the table cannot trace.
std::optional<FieldStepKind> element_id_read(const ClassTable& table, const FieldDef& field,
                                             int most_levels);

}  // namespace quelmar
