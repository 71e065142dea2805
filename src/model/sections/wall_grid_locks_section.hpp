#pragma once

// The lock section "/DORVEK.WallGridLocks" (document: wall_grid_lock.hpp).
//
// Opening never fails on it: a section that cannot be taken leaves the model
// without locks from the file and its `read_error` set ("Неподдерживаемые
// данные привязок DORVEK." for another version or an invalid lock, the JSON
// reader's message, or the file error's text), and stays in the file as it
// is. The grids and plan-bubble settings of the state come from the
// document's grid records, not from here.
//
// Saving writes the section only when the locks differ from those the
// document held; locks all removed remove the stream. Every lock must be
// valid (is_valid_lock), so that the section written always reads back.

#include <cstdint>
#include <expected>
#include <optional>
#include <span>
#include <string>

#include "src/json/error.hpp"
#include "src/model/records/wall_grid_lock.hpp"
#include "src/model/sections/section_stream.hpp"

namespace dorvek {

inline constexpr std::string_view kWallGridLocksStream = "DORVEK.WallGridLocks";
inline constexpr std::uint64_t kMaxWallGridLocksSectionBytes = 4'194'304;

[[nodiscard]] json::JsonResult<WallGridLockDocument> parse_wall_grid_locks_section(
    std::span<const std::uint8_t> bytes);

// The locks the section's bytes give, or the text for `read_error`.
[[nodiscard]] std::expected<WallGridLocks, std::string> accept_wall_grid_locks_section(
    std::span<const std::uint8_t> bytes);

struct WallGridLocksRead {
  WallGridLocks locks;  // both `locks` and `source_locks` of the state
  std::optional<std::string> read_error;
};

WallGridLocksRead read_wall_grid_locks(const quelmar::RvtFile& file);

// Errors: "Некорректная привязка DORVEK стены {id}: запись отменена." for a
// lock that would not read back, "Слишком много привязок DORVEK в проекте."
// beyond 4 MiB, or the compound-file layer's text.
// The change a save makes to the section: nothing when unchanged; the
// errors below. For write_sections, which brings several up to date at once.
[[nodiscard]] std::expected<std::optional<SectionChange>, std::string> plan_wall_grid_locks(
    const WallGridLocks& locks, const WallGridLocks& source_locks);

[[nodiscard]] std::expected<SectionWrite, std::string> write_wall_grid_locks(
    const quelmar::SharedBytes& bytes, const WallGridLocks& locks,
    const WallGridLocks& source_locks);

}  // namespace dorvek
