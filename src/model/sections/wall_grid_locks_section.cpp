/*
 * Reads one named stream of a file into a map of locks keyed by wall, and plans the change that
 * brings the stream in line with an edited map. Reading passes through the size limit, the JSON
 * parser, then the version and lock checks. Saving compares the edited map with the one read
 * earlier, and a difference is checked, serialised and carried in a SectionChange to
 * write_section. Both directions use is_valid_lock, so what one writes the other accepts.
 */
#include "src/model/sections/wall_grid_locks_section.hpp"

#include <fmt/format.h>

#include "src/json/document.hpp"
#include "src/model/records/record_codecs.hpp"

namespace dorvek {
namespace {

// Cuts the reader's result down to yes or no, in the form of a plain function whose address the
// SectionChange carries.
bool accepts(std::span<const std::uint8_t> bytes) {
  return accept_wall_grid_locks_section(bytes).has_value();
}

}  // namespace

json::JsonResult<WallGridLockDocument> parse_wall_grid_locks_section(
    std::span<const std::uint8_t> bytes) {
  return json::parse<WallGridLockDocument>(bytes);
}

std::expected<WallGridLocks, std::string> accept_wall_grid_locks_section(
    std::span<const std::uint8_t> bytes) {
  auto document = parse_wall_grid_locks_section(bytes);
  if (!document) return std::unexpected(document.error().display());
  bool valid = document->version == 1;
  // One invalid lock rejects the whole map; the valid ones beside it are not salvaged.
  for (const auto& [wall, lock] : document->walls) valid = valid && is_valid_lock(wall, lock);
  if (!valid) return std::unexpected("Неподдерживаемые данные привязок DORVEK.");
  return std::move(document->walls);
}

WallGridLocksRead read_wall_grid_locks(const quelmar::RvtFile& file) {
  auto bytes = read_section_stream(file, kWallGridLocksStream, kMaxWallGridLocksSectionBytes);
  if (!bytes) return {{}, std::move(bytes.error())};
  // Two layers: the outer one holds a read error, the inner one is empty when there are no section
  // bytes, which gives no locks and no error.
  if (!*bytes) return {};
  auto locks = accept_wall_grid_locks_section(**bytes);
  if (!locks) return {{}, std::move(locks.error())};
  return {std::move(*locks), std::nullopt};
}

std::expected<std::optional<SectionChange>, std::string> plan_wall_grid_locks(
    const WallGridLocks& locks, const WallGridLocks& source_locks) {
  // Comes before validation, so a map equal to its source plans nothing and cannot fail here.
  if (locks == source_locks) return std::nullopt;
  for (const auto& [wall, lock] : locks) {
    if (!is_valid_lock(wall, lock)) {
      return std::unexpected(
          fmt::format("Некорректная привязка DORVEK стены {}: запись отменена.", wall));
    }
  }
  SectionChange change{kWallGridLocksStream, std::nullopt, kMaxWallGridLocksSectionBytes, &accepts};
  // With an empty map `text` stays nullopt, and that asks for the stream to be removed.
  if (!locks.empty()) {
    auto text = json::to_json(WallGridLockDocument{1, locks}, json::JsonLayout::Compact);
    if (!text) return std::unexpected(text.error().display());
    // The same limit bounds reading: 4,194,304 bytes pass, 4,194,305 are refused.
    if (text->size() > kMaxWallGridLocksSectionBytes) {
      return std::unexpected("Слишком много привязок DORVEK в проекте.");
    }
    change.text = std::move(*text);
  }
  return change;
}

std::expected<SectionWrite, std::string> write_wall_grid_locks(const quelmar::SharedBytes& bytes,
                                                               const WallGridLocks& locks,
                                                               const WallGridLocks& source_locks) {
  auto change = plan_wall_grid_locks(locks, source_locks);
  if (!change) return std::unexpected(std::move(change.error()));
  if (!*change) return unchanged_section(bytes);
  return write_section(bytes, **change);
}

}  // namespace dorvek
