#pragma once

// The heads the levels' and grids' types draw on a sheet's sections: each
// type's head symbol (its labels and outline), the font its labels' text
// types name and that font's size, all from the file's one pass over the
// datums' types, symbols and fonts.

#include <cstdint>
#include <map>
#include <optional>
#include <set>

#include "quelmar/archive/decoded_record.hpp"
#include "quelmar/container/reader.hpp"
#include "quelmar/schema/class_table.hpp"
#include "src/app/native_sheet/secondary_datums/datum_readers.hpp"

namespace dorvek::native_sheet {

// By type, of the `types` whose record (in `records`) names a head symbol
// that reads; none when a partition does not read.
std::optional<std::map<std::int64_t, DatumHead>> read_datum_type_heads(
    const quelmar::RvtFile& file, const std::set<std::int64_t>& types,
    const std::map<std::int64_t, quelmar::DecodedRecord>& records);

}  // namespace dorvek::native_sheet
