#pragma once

// One edit of one stored element record. An element is stored as up to
// three records with its id, one per kind of partition frame; `record_kind`
// names which one an edit aims at. The edit function is run on the decoded
// record and says which objects it changed (or why it refuses); edits that
// share a label are applied together or not at all.

#include <cstdint>
#include <expected>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "quelmar/archive/decoded_record.hpp"
#include "quelmar/base/refusable.hpp"
#include "quelmar/schema/class_table.hpp"

namespace quelmar {

// Positions (indexes into `DecodedRecord::objects`) of the changed objects,
// or the refusal text that rejects the edit's label. May be called more than
// once: it must not consume its captured state.
using RecordEditFn = std::function<NumbersOrRefusal(const ClassTable&, DecodedRecord&)>;

enum class RecordKind : std::uint8_t {
  Header = 0,         // frame kind 101, plain records
  Element = 1,        // frame kind 102
  Graphics = 2,       // frame kind 103
  ElementProbe = 3,   // read-only look at the element record
  GraphicsProbe = 4,  // read-only look at the graphics record
};

struct RecordEdit {
  std::optional<std::uint64_t> new_record_id;
  std::string label;
  RecordEditFn edit_fn;
  std::uint64_t element_id = 0;
  bool deletes_record = false;
  std::uint8_t record_kind = 1;
  // The element must be one the element table lists (a model element):
  // edits that reshape it as the project's own (a wall's curve, its levels)
  // would otherwise be written into a family's or a stale element. The
  // commit refuses the label of an element the table does not list.
  bool listed_element_only = false;
  // The edit function reads and changes the record's root object only: when
  // every edit of a record says so, the root is patched where it lies and
  // the other objects are not read (root_patch.hpp), or, where the patch
  // does not take the record, they are walked (and checked) without their
  // values being decoded. Reading them is most of the cost of a one-field
  // edit of a large record. The edit may be given the root alone, and must
  // not look past it. A root-only edit that reports another changed
  // object, or adds objects, is refused.
  bool root_only = false;
  // For a new record: the element whose element-table entry the new
  // element's entry is copied from, when that is not `element_id` (the
  // element whose record the new one is written after).
  std::optional<std::uint64_t> table_entry_source;
  // The edit may take objects out of its record (remove_record_object):
  // the record is then written again whole and read back object for object.
  // Without it, a record that lost objects is refused: it would lose data.
  bool removes_objects = false;

  std::uint64_t entry_source() const { return table_entry_source.value_or(element_id); }
};

// How edits that all read and change the root object alone are written:
// the root patched where it lies (the whole record is read only when the
// patch does not take it), or always through the whole record. Both give
// the same body; the second is kept to prove it.
enum class RootEdits : std::uint8_t { PatchInPlace, ReadWholeRecord };

// Frame kind of the record an edit of `record_kind` aims at.
std::uint32_t frame_kind_of(std::uint8_t record_kind);
// Probes only read.
inline bool is_probe(std::uint8_t record_kind) { return record_kind >= 3; }

// The body of a record edit that must leave its record as it is (an edit
// paired with a real one, the graphics record of a delete, one that only
// names a record to insert): success, no changed object.
NumbersOrRefusal no_change_edit(const ClassTable& table, DecodedRecord& record);

}  // namespace quelmar
