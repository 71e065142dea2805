/*
 * Opens the shared bytes as a Revit container under default read limits, then takes the version
 * from its basic information; whichever step fails supplies the error text.
 */
#include "src/model/save/file_release.hpp"

#include "quelmar/container/reader.hpp"
#include "quelmar/schema/file_records.hpp"

namespace dorvek {

std::expected<std::uint32_t, std::string> saved_release(const quelmar::SharedBytes& bytes) {
  auto file = quelmar::RvtFile::open_shared(bytes, quelmar::ReadLimits{});
  if (!file) return std::unexpected(file.error().display());
  auto info = quelmar::basic_file_info(*file);
  if (!info) return std::unexpected(info.error().display());
  return info->version;
}

}  // namespace dorvek
