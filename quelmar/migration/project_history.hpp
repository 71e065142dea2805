#pragma once

// Whether two Revit files are copies of one project: Revit keeps a history
// header in "Global/History" whose 16-byte id survives "save as" into
// another release, while the release year changes. Transfers between copies
// compare what this reads from each of them.

#include <array>
#include <cstdint>
#include <expected>
#include <string>

#include "quelmar/container/reader.hpp"

namespace quelmar {

struct ProjectHistory {
  std::array<std::uint8_t, 16> history_id{};
  std::uint32_t revit_year = 0;
  friend bool operator==(const ProjectHistory&, const ProjectHistory&) = default;
};

// The history header version each release build writes, or 0 outside
// 2015..2027.
std::uint16_t expected_history_header_version(std::uint32_t year);

// The error is a text ready to show: the reading layer's display text, or
// "Версия Revit {} не проверена для переноса правок." (a year outside
// 2015..2027), "Нет заголовка истории проекта." (a header under 70 bytes),
// "Неизвестная версия заголовка или история проекта." (a header version
// another build wrote, such as a pre-release one, or a zero or
// inconsistent id).
std::expected<ProjectHistory, std::string> read_project_history(const RvtFile& file);

// The same rules over an inflated header of a file of `year`.
std::expected<ProjectHistory, std::string> parse_project_history(
    std::span<const std::uint8_t> header, std::uint32_t year);

}  // namespace quelmar
