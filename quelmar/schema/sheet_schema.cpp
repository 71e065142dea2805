/*
 * Gates sheet creation on the file's version, its checksum blocks and the CRC-32 of its schema
 * stream, which is read only once the first two hold.
 */
#include "quelmar/schema/sheet_schema.hpp"

#include "quelmar/container/crc32.hpp"
#include "quelmar/container/reader.hpp"
#include "quelmar/schema/basic_file_info.hpp"
#include "quelmar/schema/file_records.hpp"

namespace quelmar {

RvtResult<void> check_sheet_schema(const RvtFile& file) {
  const auto info = quelmar::basic_file_info(file);
  if (!info) return fail(info.error());
  if (info->version == 2023 && file.uses_crc_blocks()) {
    const auto payload = file.read_stream_payload("Formats/Latest", file.limits().max_stream_bytes);
    if (!payload) return fail(payload.error());
    // An empty payload or another checksum falls through to the same refusal as a wrong version.
    if (!payload->empty() && crc32(*payload) == kSheetSchemaCrc32) return {};
  }
  return fail(RvtError::malformed("Создание листа требует совместимой схемы RVT 2023."));
}

}  // namespace quelmar
