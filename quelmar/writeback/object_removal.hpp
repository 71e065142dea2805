#pragma once

// Taking an object out of a decoded record. An edit that drops an object
// (a cell an element no longer has) first removes the pointer that leads to
// it from its owner's fields; this then takes the object out of the record
// and keeps the record's bookkeeping true, so that the whole record can be
// written again from what is left (record_patch.hpp).

#include <cstdint>
#include <expected>
#include <string>

#include "quelmar/archive/decoded_record.hpp"

namespace quelmar {

// Removes the object at `position` from a fully decoded record: its entry,
// its span, the owner's child entry and every pointer-target entry naming
// it go, later positions move down by one, and the table from archive index
// to position is made again. Refusals: "cannot remove the root object",
// "removed object out of range", "a record decoded only in part keeps its
// objects", "a removed object may not own objects", "a removed object may
// not have an archive index" (other objects could still name it), and "a
// pointer still leads to the removed object" when an owner's fields hold as
// many owning pointers as before; a refused record is left as it was.
std::expected<void, std::string> remove_record_object(DecodedRecord& record,
                                                      std::uint64_t position);

}  // namespace quelmar
