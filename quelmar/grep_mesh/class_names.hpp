#pragma once

// Class names for diagnostics and statistics: a tag that names no class of
// the table still gets a stable label ("0x" and the tag in lower-case hex),
// so counts of damaged or foreign records stay readable and comparable.

#include <cstdint>
#include <span>
#include <string>
#include <vector>

#include "quelmar/archive/decoded_record.hpp"
#include "quelmar/schema/class_table.hpp"

namespace quelmar {

// The class's name when 12 <= tag < 12 + class count, else "0x1f4" style.
std::string class_name_of_tag(const ClassTable& table, std::uint16_t tag);

// The class name of each object at the given positions, in order; a
// position outside the record is labelled like a tag outside the table.
std::vector<std::string> class_names_of_objects(const DecodedRecord& record,
                                                const ClassTable& table,
                                                std::span<const std::uint64_t> positions);

}  // namespace quelmar
