#pragma once

// References from one element's records to another element. Revit stores a
// reference as an `ElementId` object around an identifier whose "m_id" (or
// "m_id64" from 2024) holds the id; that object, found in the decoded
// record, is what counts as a reference. The id's bytes alone do not: a
// float, a count or a string can hold the same bytes, and a delete must
// never act on such a coincidence.

#include <cstdint>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include "quelmar/archive/decoded_record.hpp"
#include "quelmar/schema/class_table.hpp"
#include "quelmar/writeback/record_edit.hpp"

namespace quelmar {

// The ids of `wanted` that the record refers to through element-id objects
// (its objects in decode order, every nested value), ascending.
std::vector<std::uint64_t> referenced_element_ids(const ClassTable& table,
                                                  const DecodedRecord& record,
                                                  const std::set<std::uint64_t>& wanted);

// Detaches every reference to `id` inside `value`: the identifier of an
// element-id object naming it becomes −1, and list items that are such
// objects are removed. Whether anything was detached.
bool detach_element_references(const ClassTable& table, ArchiveValue& value, std::int64_t id);

// Whether the record is a divided part made from element `id`: some object
// of it has an "m_dividedElemId" naming the element. Such parts are not
// detached from a deleted element (whether Revit takes parts divided from
// nothing is not known): the delete is refused, naming them.
bool divided_from(const ClassTable& table, const DecodedRecord& record, std::uint64_t id);

// Classes of records that only exist for the element they refer to: such an
// element is deleted together with the element it refers to.
bool deleted_with_referenced_element(std::string_view class_name);

// The class name of a body's root (its first two bytes), empty when the tag
// names no class of the table.
std::string root_class_name(const ClassTable& table, std::span<const std::uint8_t> body);

// The clean-up of a record that refers to a deleted element: detaches the
// references, then refuses with "{class} {record id} depends on it (delete
// or detach that first)" when the record still refers to it. With `skip`
// set it changes nothing (the record goes with the element).
RecordEditFn reference_cleanup_edit(std::string class_name, std::uint64_t deleted_id,
                                    std::uint64_t record_id, bool skip);

}  // namespace quelmar
