#pragma once

// The working-level section "/DORVEK.Levels" (document: level.hpp).
//
// Opening: a file without the stream has no working levels. A section that
// cannot be taken (unreadable within 2 MiB, not JSON, another version, a
// list breaking check_working_levels) does not stop the file from opening:
// the model opens without working levels and shows `problem`, and the
// section stays in the file as it is (section_stream.hpp).
//
// Saving writes the section only when the working levels differ from those
// the document held (`source_editor_levels`): unchanged levels leave the
// bytes alone, whether the file had the section or not; levels all removed
// remove the stream. So a file never gains an empty section, and a section
// is never rewritten just to hold what it already holds.

#include <cstdint>
#include <expected>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "src/json/error.hpp"
#include "src/model/records/level.hpp"
#include "src/model/sections/section_stream.hpp"

namespace dorvek {

inline constexpr std::string_view kWorkingLevelsStream = "DORVEK.Levels";
inline constexpr std::uint64_t kMaxWorkingLevelsSectionBytes = 2'097'152;

[[nodiscard]] json::JsonResult<WorkingLevelsDocument> parse_levels_section(
    std::span<const std::uint8_t> bytes);

// The levels the section's bytes give, or the message the model shows:
// "Уровни DOR.VEK: " and the reader's message, or "Повреждён или не
// поддерживается раздел уровней DOR.VEK." for another version or a list that
// breaks the rules.
[[nodiscard]] std::expected<std::vector<Level>, std::string> accept_working_levels_section(
    std::span<const std::uint8_t> bytes);

struct WorkingLevelsRead {
  std::vector<Level> levels;  // appended after the native levels; also `source_editor_levels`
  std::optional<std::string> problem;
};

WorkingLevelsRead read_working_levels(const quelmar::RvtFile& file);

// The saved file's bytes with the section brought up to date. `levels` is
// the model's level list (working levels are those with a negative id).
// Errors: "Невозможно записать рабочие уровни DOR.VEK. Проверьте имена и
// отметки этажей.", "Список уровней DOR.VEK превышает допустимый размер." or
// the compound-file layer's text.
// The change a save makes to the section: nothing when unchanged; the
// errors below. For write_sections, which brings several up to date at once.
[[nodiscard]] std::expected<std::optional<SectionChange>, std::string> plan_working_levels(
    std::span<const Level> levels, std::span<const Level> source_editor_levels);

[[nodiscard]] std::expected<SectionWrite, std::string> write_working_levels(
    const quelmar::SharedBytes& bytes, std::span<const Level> levels,
    std::span<const Level> source_editor_levels);

}  // namespace dorvek
