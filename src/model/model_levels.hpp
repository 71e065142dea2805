#pragma once

// Level lookups used throughout the editor: the native level an elevation
// belongs to, the level above another, and the level-name rule of new and
// renamed levels.

#include <cstddef>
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

// The half-open range of level indices [start, end) still to be searched.
struct LevelCursor {
  std::size_t start = 0;
  std::size_t end = 0;
};

// The next level index of the cursor's range whose level lies within a band
// around an element's height (bottom and top in metres): at most 1.2 m below
// the bottom and 0.02 m above the top, equality passing. The cursor moves past
// the answer, or to its end when none qualifies (left alone when the range is
// empty), so repeated calls give the qualifying levels in index order. Indices
// past the list and NaN elevations or bounds never qualify.
std::optional<std::size_t> next_level_near_bounds(LevelCursor& cursor,
                                                  std::span<const Level> levels, double bottom_m,
                                                  double top_m);

// Success, or "Введите непустое имя уровня длиной до 1024 байт." / "Уровень с
// таким именем уже существует." (compared case-insensitively, the new name
// trimmed, the level `exclude` left out).
std::optional<std::string> check_level_name(std::span<const Level> levels,
                                            std::optional<std::int64_t> exclude,
                                            std::string_view name);

}  // namespace dorvek
