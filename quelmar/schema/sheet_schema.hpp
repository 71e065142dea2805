#pragma once

// Native sheet creation works only on files with one particular Revit 2023
// class schema; this check accepts exactly those files.

#include "quelmar/base/error.hpp"

namespace quelmar {

class RvtFile;

// The CRC-32 of the accepted "Formats/Latest" stream as stored (checksum
// blocks removed, still compressed).
inline constexpr std::uint32_t kSheetSchemaCrc32 = 0x65263E00;

// Success only for a Revit 2023 file with checksum blocks whose schema
// stream has that CRC-32. A BasicFileInfo or read error is passed on as it
// is; every other case is the MalformedData refusal of sheet creation.
RvtResult<void> check_sheet_schema(const RvtFile& file);

}  // namespace quelmar
