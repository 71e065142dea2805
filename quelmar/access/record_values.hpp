#pragma once

// The record values every instance reader and writer touches first: the
// element's category, its owner links and a stored point. Readers and the
// write-back engine share them, so they sit below both.

#include <array>
#include <cstdint>
#include <expected>
#include <optional>
#include <string>
#include <vector>

#include "quelmar/archive/decoded_record.hpp"
#include "quelmar/schema/class_table.hpp"

namespace quelmar {

// The root's category id: last "m_categroryId" (Revit's own spelling) as an
// identifier object whose "m_id" object holds "m_id64", else "m_id", as an
// `Int`. None for any other shape.
std::optional<std::int64_t> record_category_id(const DecodedRecord& record);

// No family, unplaced owner, owner element or owner view is named: the last
// "m_famId", "m_unplacedOwnerId", "m_ownerElemId" and "m_ownerDBViewId" hold
// no element id above 0.
bool has_no_owner_reference(const FieldList& fields);

// A "GElement" root with nothing but "InstanceInfo" / "GInstance" objects:
// graphics that only place other graphics.
bool is_bare_instance_graphics(const ClassTable& table, const DecodedRecord& record);

// Overwrites a stored point: the slot must be a `List` of exactly three
// `F64`. Anything else is refused with "unexpected point field" and left as
// it was (a mixed Int/F32 list would change its stored form).
std::expected<void, std::string> write_xyz_value(ArchiveValue* slot,
                                                 const std::array<double, 3>& point);

}  // namespace quelmar
