/*
 * Checks that a template file is of the requested release, then has set_project_information write
 * the new identity into a copy of its bytes, so the caller gets either a finished project or an
 * error.
 */
#include "quelmar/project_info/project_from_template.hpp"

#include <optional>

#include <fmt/format.h>

#include "quelmar/container/reader.hpp"
#include "quelmar/project_info/project_info_edit.hpp"
#include "quelmar/schema/file_records.hpp"

namespace quelmar {
namespace {

// Turns an empty setting into no request, so the template keeps its own text there instead of an
// empty one.
std::optional<std::string> given(const std::string& text) {
  if (text.empty()) return std::nullopt;
  return text;
}

}  // namespace

RvtResult<std::vector<std::uint8_t>> create_project_from_template(
    const std::vector<std::uint8_t>& template_bytes, const NewProjectSettings& settings) {
  // Only the year leaves this scope; the opened file is gone before the edit opens its own.
  std::uint32_t year = 0;
  {
    auto file = RvtFile::open_shared(SharedBytes(template_bytes), ReadLimits{});
    if (!file) return std::unexpected(file.error());
    auto info = basic_file_info(*file);
    if (!info) return std::unexpected(info.error());
    year = info->version;
  }
  if (year != settings.version)
    return std::unexpected(RvtError::malformed(
        fmt::format("the template is Revit {}, requested Revit {}", year, settings.version)));
  auto report = set_project_information(template_bytes, given(settings.name),
                                        given(settings.number), given(settings.client_name));
  if (!report) return std::unexpected(report.error());
  if (!report->rejected.empty())
    return std::unexpected(RvtError::malformed(report->rejected.front().first + ": " +
                                               report->rejected.front().second));
  return std::move(report->bytes);
}

}  // namespace quelmar
