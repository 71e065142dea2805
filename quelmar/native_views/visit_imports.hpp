#pragma once

// The library's record-visiting steps and types under the names the sheet
// readers use, and the id sets their passes hand on to each other.

#include <cstdint>
#include <set>
#include <unordered_set>

#include "quelmar/base/sorted_id_set.hpp"
#include "quelmar/visitors/visit_steps.hpp"

namespace quelmar::native_sheet {

using quelmar::ClassTable;
using quelmar::DecodedRecord;
using quelmar::Object;
using quelmar::RecordSpan;
using quelmar::RunBytes;

using quelmar::batch_records;
using quelmar::bool_field;
using quelmar::class_name_of;
using quelmar::decode_span;
using quelmar::decode_span_root;
using quelmar::field_element_id;
using quelmar::identified_root;
using quelmar::int_of;
using quelmar::is_moribund;
using quelmar::is_project_level;
using quelmar::number_of;
using quelmar::object_at;
using quelmar::pointed_objects;
using quelmar::positive_field_element_id;
using quelmar::single_pointed_object;
using quelmar::span_class_tag;
using quelmar::span_id;
using quelmar::text_field;

// Wanted ids and the id sets that passes hand on to each other.
using IdSet = std::set<std::int64_t>;
// Every id listed in the file's element table: the members of the file's
// shared id set (`element_id_set`).
using FileIdSet = quelmar::SortedIdSet;

}  // namespace quelmar::native_sheet
