#pragma once

// The steps every record visitor of the sheet reader takes for one batch of
// whole element records: find the records, name their class, decode the
// ones that passed the filters, and test the decoded root (identity, project
// level, not moribund). A record that fails a step is skipped, never an
// error: a visitor reports nothing.

#include <cstdint>
#include <optional>
#include <set>
#include <span>
#include <string_view>
#include <unordered_set>
#include <vector>

#include "quelmar/archive/decoded_record.hpp"
#include "quelmar/partitions/record_framing.hpp"
#include "quelmar/schema/class_table.hpp"
#include "quelmar/visitors/record_visitors.hpp"

namespace dorvek::native_sheet {

using quelmar::ClassTable;
using quelmar::DecodedRecord;
using quelmar::Object;
using quelmar::RecordSpan;

using Batch = std::span<const std::uint8_t>;
// Wanted ids and the id sets that passes hand on to each other.
using IdSet = std::set<std::int64_t>;
// Every id listed in the file's element table: the members of the file's
// shared id set (`RvtFile::element_id_set`).
using FileIdSet = std::unordered_set<std::int64_t>;

// The element records of a batch, in batch order.
std::vector<RecordSpan> batch_records(Batch batch, unsigned id_width);

// A span's id as the signed id the maps are keyed by.
inline std::int64_t span_id(const RecordSpan& span) { return static_cast<std::int64_t>(span.id); }

// The class tag at the body offset; none when the body lies outside the batch
// or holds fewer than two bytes.
std::optional<std::uint16_t> span_class_tag(Batch batch, const RecordSpan& span);

// The class a tag names; null for tags below 12 and past the last class.
const std::string* class_name_of(const ClassTable& classes, std::uint16_t tag);

// The full and the root-only decode of a span, and the element id a field
// holds, are the library visitors' own steps.
using quelmar::decode_span;
using quelmar::decode_span_root;
using quelmar::field_element_id;

// The root object when its "m_id" names `id`; null otherwise (also for a
// record without objects). A copy of another element's record fails here.
const Object* identified_root(const DecodedRecord& record, std::int64_t id);

// "m_famId" present and -1: the element is not part of a family's content.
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

// A number stored as `Int`, `F32` or `F64`.
std::optional<double> number_of(const quelmar::ArchiveValue* value);
std::optional<std::int64_t> int_of(const quelmar::ArchiveValue* value);

}  // namespace dorvek::native_sheet
