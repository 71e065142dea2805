#pragma once

// Level lookups used throughout the editor: the native level an elevation
// belongs to, the level above another, and the level-name rule of new and
// renamed levels.

#include <optional>
#include <span>
#include <string>
#include <string_view>

#include "src/model/records/level.hpp"

namespace dorvek {

// Working levels the editor creates get ids from here downwards.
inline constexpr std::int64_t kFirstCreatedWorkingLevelId = -80'000'001;

// Of the native levels (id 0 or above) at or below z + tolerance the highest
// (the last in the list among equals); when none, the lowest (the first
// among equals); null without native levels. Working levels never.
const Level* native_level_for_elevation(std::span<const Level> levels, double z, double tolerance);

// The level directly above an elevation (feet): of the levels strictly
// higher, the lowest, the first in list order among equal ones (-0.0 ranks
// below +0.0); null when none is higher or the elevation is no number. The
// list need not be sorted.
const Level* next_level_above(std::span<const Level> levels, double elevation);

// Success, or "Введите непустое имя уровня длиной до 1024 байт." / "Уровень с
// таким именем уже существует." (compared case-insensitively, the new name
// trimmed, the level `exclude` left out).
std::optional<std::string> check_level_name(std::span<const Level> levels,
                                            std::optional<std::int64_t> exclude,
                                            std::string_view name);

}  // namespace dorvek
