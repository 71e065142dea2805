#pragma once

// Level lookups used throughout the editor: the native level an elevation
// belongs to, and the level-name rule of new and renamed levels.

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

// Success, or "Введите непустое имя уровня длиной до 1024 байт." / "Уровень с
// таким именем уже существует." (compared case-insensitively, the new name
// trimmed, the level `exclude` left out).
std::optional<std::string> check_level_name(std::span<const Level> levels,
                                            std::optional<std::int64_t> exclude,
                                            std::string_view name);

}  // namespace dorvek
