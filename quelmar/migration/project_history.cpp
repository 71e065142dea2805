/*
 * Finds the gzip member in a file's history stream, inflates it and checks the header inside,
 * giving a project id and release year or an error text. The year comes from the file's basic info
 * and selects the one header version accepted. Parsing is separate from reading, so a header
 * already in memory goes through the same checks.
 */
#include "quelmar/migration/project_history.hpp"

#include <algorithm>
#include <cstring>

#include <fmt/format.h>

#include "quelmar/container/compression.hpp"
#include "quelmar/schema/file_records.hpp"

namespace quelmar {
namespace {

constexpr std::uint32_t kFirstYear = 2015;
// Indexed by year minus 2015, so entries stay in year order without gaps: 2023 gives index 8,
// which is 1244. No entry may be 0, the mark for an unsupported year.
constexpr std::array<std::uint16_t, 13> kHeaderVersions{1049, 1059, 1075, 1116, 1117, 1128, 1154,
                                                        1186, 1244, 1279, 1309, 1336, 1362};
constexpr std::size_t kHeaderBytes = 70;
// The history header is small; a member that claims more is not one.
constexpr std::uint64_t kInflateCap = 256ull << 20;

std::size_t member_offset(std::span<const std::uint8_t> payload) {
  // Adding to p rather than subtracting from size() keeps payloads under three bytes from wrapping
  // the bound.
  for (std::size_t p = 0; p + 2 < payload.size(); ++p)
    if (payload[p] == 0x1f && payload[p + 1] == 0x8b && payload[p + 2] == 0x08) return p;
  return 8;
}

}  // namespace

std::uint16_t expected_history_header_version(std::uint32_t year) {
  const std::uint32_t index = year - kFirstYear;  // unsigned: a year before 2015 wraps round
  return index < kHeaderVersions.size() ? kHeaderVersions[index] : 0;
}

std::expected<ProjectHistory, std::string> parse_project_history(
    std::span<const std::uint8_t> header, std::uint32_t year) {
  const std::uint16_t expected = expected_history_header_version(year);
  if (expected == 0)
    return std::unexpected(fmt::format("Версия Revit {} не проверена для переноса правок.", year));
  // The last id copy spans bytes 54 to 69, so this check keeps every later access in bounds.
  if (header.size() < kHeaderBytes)
    return std::unexpected(std::string("Нет заголовка истории проекта."));
  // Low byte first: DC 04 reads as 1244.
  const std::uint16_t version = static_cast<std::uint16_t>(header[0] | (header[1] << 8));
  const auto id = header.subspan(22, 16);
  // Three zeroed copies would agree with each other, so equality alone would let them pass.
  const bool zero = std::all_of(id.begin(), id.end(), [](std::uint8_t b) { return b == 0; });
  if (version != expected || zero || !std::equal(id.begin(), id.end(), header.begin() + 38) ||
      !std::equal(id.begin(), id.end(), header.begin() + 54))
    return std::unexpected(std::string("Неизвестная версия заголовка или история проекта."));
  ProjectHistory history;
  std::copy(id.begin(), id.end(), history.history_id.begin());
  history.revit_year = year;
  return history;
}

std::expected<ProjectHistory, std::string> read_project_history(const RvtFile& file) {
  auto info = basic_file_info(file);
  if (!info) return std::unexpected(info.error().display());
  auto payload = file.read_stream_payload("Global/History", file.limits().max_stream_bytes);
  if (!payload) return std::unexpected(payload.error().display());
  auto header = inflate_after_gzip_header(*payload, member_offset(*payload), kInflateCap);
  if (!header) return std::unexpected(header.error().display());
  return parse_project_history(*header, info->version);
}

}  // namespace quelmar
