#pragma once

// The element record (kind 102) of one project element, decoded, as the
// checks of native openings read their wall and opening: the current copy
// every reader shows (the one in the highest-numbered partition that holds
// the element), decoded to its end or up to an Extensible Storage blob it
// owns (Revit attaches such data to openings; the objects before it are
// whole, and a check that only reads needs no more).

#include <cstdint>

#include "quelmar/archive/decoded_record.hpp"
#include "quelmar/base/error.hpp"
#include "quelmar/container/reader.hpp"
#include "quelmar/schema/class_table.hpp"

namespace quelmar {

// MalformedData "element {id}: expected a project element ID" for an id
// below 1, "element {id}: native element record was not found" when no
// partition holds a record of it, "element {id}: incomplete native element
// archive" when its record does not decode (or names another element);
// errors of reading the partitions pass through.
RvtResult<DecodedRecord> read_native_element_record(const RvtFile& file, const ClassTable& classes,
                                                    std::int64_t id);

}  // namespace quelmar
