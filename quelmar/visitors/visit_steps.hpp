#pragma once

// The steps every reader of whole element records takes for one run of
// records, in the library's readers and in the editor's: find the records,
// name their class, decode the ones that passed the filters, and test the
// decoded root (identity, project level, not moribund). A record that fails
// a step is skipped by the caller, never an error.

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "quelmar/archive/archive_value.hpp"
#include "quelmar/archive/decoded_record.hpp"
#include "quelmar/archive/field_values.hpp"
#include "quelmar/partitions/record_framing.hpp"
#include "quelmar/partitions/run_scan.hpp"
#include "quelmar/schema/class_table.hpp"
#include "quelmar/visitors/record_visitors.hpp"

namespace quelmar {

// The element records of a run, in run order.
std::vector<RecordSpan> batch_records(RunBytes run, unsigned id_width);

// A span's id as the signed id that maps of element ids are keyed by.
inline std::int64_t span_id(const RecordSpan& span) { return static_cast<std::int64_t>(span.id); }

// The class tag at the body offset; none when the body lies outside the run
// or holds fewer than two bytes.
std::optional<std::uint16_t> span_class_tag(RunBytes run, const RecordSpan& span);
// The class a span's root belongs to; null for tags that name no class.
const ClassDef* span_class(const ClassTable& classes, RunBytes run, const RecordSpan& span);
// The same for a class named one of `names`, and null for any other: the
// table reads a class's fields on the first ask for it, so a reader that
// asked for the class of every record it passes read those of classes it
// never decodes a record of.
const ClassDef* span_class_among(const ClassTable& classes, RunBytes run, const RecordSpan& span,
                                 std::span<const std::string_view> names);
// The name of the class a tag names; null for tags below 12 and past the last class.
const std::string* class_name_of(const ClassTable& classes, std::uint16_t tag);

const ClassDef* object_class(const ClassTable& classes, const Object& object);
bool object_class_is(const ClassTable& classes, const Object& object, std::string_view name);

// The root object alone, none of what it owns: enough to tell whose element
// a record is before paying for the whole decode.
std::optional<Object> decode_root_object(const ClassTable& classes, RunBytes run,
                                         const RecordSpan& span);

// Decoded to the body's last byte, without error and without stopping at an
// Extensible Storage blob: nothing of the record was left unread. (Stricter
// than `decoded_to_body_end`, which takes a decode that stopped at a blob.)
bool decoded_whole(const DecodedRecord& record, const RecordSpan& span);

// The root object when its "m_id" names `id`; null otherwise (also for a
// record without objects). A copy of another element's record fails here.
const Object* identified_root(const DecodedRecord& record, std::int64_t id);
// The root's "m_id" holds the span's id.
bool root_is_record(const Object& root, const RecordSpan& span);
// "m_famId" present and -1: an element of the project, not of a family's content.
bool is_project_level(const Object& root);
// "m_moribund" is `Bool` true.
bool is_moribund(const Object& root);

// The object at a position, bounds-checked (positions come from the record).
const Object* object_at(const DecodedRecord& record, std::uint64_t position);
// The decoded objects the named field of the object at `position` points to.
std::vector<const Object*> pointed_objects(const DecodedRecord& record, std::uint64_t position,
                                           std::string_view name);
// The one object the field points to; null for none or several.
const Object* single_pointed_object(const DecodedRecord& record, std::uint64_t position,
                                    std::string_view name);
// The position of the one decoded object the field of the object at
// `position` owns; none for no target, several, or one past the record.
std::optional<std::uint64_t> single_target(const DecodedRecord& record, std::uint64_t position,
                                           std::string_view name);

}  // namespace quelmar
