#pragma once

// Read-only questions that record visitors and native writers ask of one
// decoded element record: a positive id out of a named field, the root of a
// record that belongs to the project itself, the one object a field points
// to, the one cell of a class, wall cut-out steps and the placements that
// component references point to. None of them fails: a record of another
// shape answers none or an empty list, and every position taken out of a
// record is checked against the record's own lists before it is used.
//
// Fields are looked up by exact name from the last field backwards; the last
// field of a name decides, an earlier one of the same name is never tried.

#include <cstdint>
#include <optional>
#include <string_view>
#include <vector>

#include "quelmar/archive/decoded_record.hpp"
#include "quelmar/archive/field_values.hpp"
#include "quelmar/schema/class_table.hpp"

namespace quelmar {

// The object a pointer leads to: its position in the record's object list,
// and the object itself, or null when the position lies outside the list.
struct PointedObject {
  std::uint64_t position = 0;
  const Object* object = nullptr;
};

// The class of `tag` is named exactly `name` (tags below 12 and tags past
// the table name no class).
bool class_named(const ClassTable& table, std::uint16_t tag, std::string_view name);

// The root when its "m_famId" holds -1 and its "m_id" holds `expected_id`:
// the record is the project's own element with that id.
const Object* project_owned_root(const DecodedRecord& record, std::int64_t expected_id);
// The same for the document's own elements: in a family document those
// name the document's family in "m_famId" (a positive id), not -1.
const Object* document_owned_root(const DecodedRecord& record, std::int64_t expected_id,
                                  bool family_document);

// The pointer-target entries of every field `name` of the object at
// `position` that holds pointers, fields in stored order, pointers in value
// order (undecoded targets included as kNoPosition). A field whose run would
// pass the end of the object's target list contributes nothing.
std::vector<std::uint64_t> field_pointer_entries(const DecodedRecord& record,
                                                 std::uint64_t position, std::string_view name);

// The single target of the named field(s) of the object at `position`; none
// when they point to nothing or to more than one object.
std::optional<PointedObject> single_field_pointer_target(const DecodedRecord& record,
                                                         std::uint64_t position,
                                                         std::string_view name);

// The one decoded object the named field(s) of the root point to; none when
// they lead to no decoded object, to more than one, or past the record's
// objects. Unlike `single_field_pointer_target`, pointers whose targets were
// not decoded are not counted: the sheet readers take the one part of a
// record they can read.
const Object* unique_named_object(const DecodedRecord& record, std::string_view name);

// The one cell of class `class_name` in the root's "CellList" ("m_cellList"
// -> "m_cells"); none when there is none or more than one.
std::optional<PointedObject> unique_cell_of_class(const DecodedRecord& record,
                                                  const ClassTable& table,
                                                  std::string_view class_name);

// The objects named exactly "WallCutoutGStep", in record order.
std::vector<const Object*> wall_cutout_steps(const DecodedRecord& record, const ClassTable& table);

// The positions the "m_instanceInfo" fields of the "GComponentRef" objects
// point to, in record order, neither de-duplicated nor range-checked (a
// caller tests membership only).
std::vector<std::uint64_t> component_ref_instance_infos(const DecodedRecord& record,
                                                        const ClassTable& table);

}  // namespace quelmar
