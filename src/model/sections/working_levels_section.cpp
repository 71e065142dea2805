/*
 * Reads a stream of working levels into a list and plans its update from the model's full level
 * list. Saving first filters out the working levels, then compares them with those read earlier; a
 * difference is validated, serialised and passed on as a SectionChange. The reader and the planner
 * share check_working_levels and the size limit, so they agree on what a valid section is.
 */
#include "src/model/sections/working_levels_section.hpp"

#include <algorithm>

#include "src/json/document.hpp"
#include "src/model/records/record_codecs.hpp"

namespace dorvek {
namespace {

constexpr std::string_view kDamaged = "Повреждён или не поддерживается раздел уровней DOR.VEK.";

// Lets the section layer ask whether bytes would be read, through a function pointer and without
// seeing the level types.
bool accepts(std::span<const std::uint8_t> bytes) {
  return accept_working_levels_section(bytes).has_value();
}

}  // namespace

json::JsonResult<WorkingLevelsDocument> parse_levels_section(std::span<const std::uint8_t> bytes) {
  return json::parse<WorkingLevelsDocument>(bytes);
}

std::expected<std::vector<Level>, std::string> accept_working_levels_section(
    std::span<const std::uint8_t> bytes) {
  auto document = parse_levels_section(bytes);
  // Parser errors keep their detail behind a prefix, while a wrong version and a broken list share
  // one fixed message.
  if (!document) return std::unexpected("Уровни DOR.VEK: " + document.error().display());
  if (document->version != 1 || !check_working_levels(document->levels)) {
    return std::unexpected(std::string(kDamaged));
  }
  return std::move(document->levels);
}

WorkingLevelsRead read_working_levels(const quelmar::RvtFile& file) {
  auto bytes = read_section_stream(file, kWorkingLevelsStream, kMaxWorkingLevelsSectionBytes);
  if (!bytes) return {{}, std::move(bytes.error())};
  // No section bytes is a normal state: an empty list and no problem to show.
  if (!*bytes) return {};
  auto levels = accept_working_levels_section(**bytes);
  if (!levels) return {{}, std::move(levels.error())};
  return {std::move(*levels), std::nullopt};
}

std::expected<std::optional<SectionChange>, std::string> plan_working_levels(
    std::span<const Level> levels, std::span<const Level> source_editor_levels) {
  // Native levels drop out here, so editing them does not cause a write. Of the ids 0, 311 and
  // -80000001 just the last one remains.
  std::vector<Level> working = working_levels_of(levels);
  // Compared element by element in order, so the same levels in another order count as a change.
  if (std::ranges::equal(working, source_editor_levels)) return std::nullopt;
  if (!check_working_levels(working)) {
    return std::unexpected(
        "Невозможно записать рабочие уровни DOR.VEK. Проверьте имена и отметки этажей.");
  }
  SectionChange change{kWorkingLevelsStream, std::nullopt, kMaxWorkingLevelsSectionBytes, &accepts};
  if (!working.empty()) {
    auto text =
        json::to_json(WorkingLevelsDocument{1, std::move(working)}, json::JsonLayout::Compact);
    if (!text) return std::unexpected(text.error().display());
    // Checked on the serialised bytes, not on the number of levels, since names vary in length.
    // Exactly 2,097,152 bytes still pass.
    if (text->size() > kMaxWorkingLevelsSectionBytes) {
      return std::unexpected("Список уровней DOR.VEK превышает допустимый размер.");
    }
    change.text = std::move(*text);
  }
  return change;
}

std::expected<SectionWrite, std::string> write_working_levels(
    const quelmar::SharedBytes& bytes, std::span<const Level> levels,
    std::span<const Level> source_editor_levels) {
  auto change = plan_working_levels(levels, source_editor_levels);
  if (!change) return std::unexpected(std::move(change.error()));
  if (!*change) return unchanged_section(bytes);
  return write_section(bytes, **change);
}

}  // namespace dorvek
