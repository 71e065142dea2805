/*
 * Turns away a source unless its basic info says 2023 and it uses checksum blocks; when that info
 * can't be read, the reader's own error is returned.
 */
#include "quelmar/native_creation/calibration_source.hpp"

#include <fmt/format.h>

#include "quelmar/schema/file_records.hpp"

namespace quelmar {

RvtResult<void> require_calibration_source(const RvtFile& source, std::string_view what) {
  auto info = basic_file_info(source);
  if (!info) return fail(info.error());
  if (info->version != 2023 || !source.uses_crc_blocks())
    return fail(RvtError::malformed(
        fmt::format("a Revit {} project is no {} calibration source", info->version, what)));
  return {};
}

}  // namespace quelmar
