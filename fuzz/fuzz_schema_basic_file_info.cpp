// The BasicFileInfo parser over hostile bytes: the stream itself, or, when
// the input is a whole Revit file, its cached record.

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <span>
#include <vector>

#include "quelmar/base/check.hpp"
#include "quelmar/container/reader.hpp"
#include "quelmar/schema/basic_file_info.hpp"
#include "quelmar/schema/file_records.hpp"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  static constexpr std::uint8_t kCfbMagic[] = {0xD0, 0xCF, 0x11, 0xE0, 0xA1, 0xB1, 0x1A, 0xE1};
  // The size is tested first so that memcmp has eight bytes to read; shorter inputs go to the
  // parser.
  if (size >= sizeof kCfbMagic && std::memcmp(data, kCfbMagic, sizeof kCfbMagic) == 0) {
    auto file = quelmar::RvtFile::open_bytes(std::vector<std::uint8_t>(data, data + size));
    if (file) (void)quelmar::basic_file_info(*file);
    return 0;
  }
  const auto info = quelmar::parse_basic_file_info(std::span(data, size));
  // A refusal is a valid outcome; the checks below bind only accepted input.
  if (!info) return 0;
  QUELMAR_CHECK(info->version >= quelmar::kOldestNamedRevitRelease &&
                    info->version <= quelmar::kNewestRevitRelease,
                "release in range");
  // A missing GUID passes. 36 is the usual text form: 32 hex digits and four hyphens.
  QUELMAR_CHECK(!info->guid || info->guid->size() == 36, "GUID of 36 characters");
  // A dot and a three-letter extension already make four characters.
  QUELMAR_CHECK(!info->path || info->path->size() >= 4, "path ends in an extension");
  return 0;
}
