#pragma once

// A level of the editor model, and the document of the working-level section
// "/DORVEK.Levels" that carries the editor's own levels inside a Revit file.
//
// Working levels are the levels the editor adds without creating native Revit
// levels; they have ids of -5001 and below (the editor hands out -80000001
// downwards). The section is one compact JSON object:
//   {"version":1,"levels":[{"id":-80000001,"name":"Этаж 2","elevation":9.84}]}
// elevation in feet. Read in object or array form ([1, [[id, name, elevation]]]).

#include <cstdint>
#include <span>
#include <string>
#include <vector>

namespace dorvek {

struct Level {
  std::int64_t id = 0;
  std::string name;
  double elevation = 0.0;  // feet

  friend bool operator==(const Level&, const Level&) = default;
};

// Root of "/DORVEK.Levels" (named "Stored" in its messages).
struct WorkingLevelsDocument {
  std::uint32_t version = 1;
  std::vector<Level> levels;

  friend bool operator==(const WorkingLevelsDocument&, const WorkingLevelsDocument&) = default;
};

inline constexpr std::size_t kMaxWorkingLevels = 8192;
inline constexpr std::size_t kMaxLevelNameBytes = 1024;
// Ids above this are native levels or not the editor's.
inline constexpr std::int64_t kHighestWorkingLevelId = -5001;

// The rules a working-level list keeps on loading and before saving: at most
// 8192 levels; ids -5001 or below, none twice; names at most 1024 bytes, not
// blank after trimming Unicode white space, without control characters
// (U+0000-U+001F, U+007F-U+009F); finite elevations. An empty list passes.
bool check_working_levels(std::span<const Level> levels);

// The model's working levels: its levels with a negative id, in model order.
std::vector<Level> working_levels_of(std::span<const Level> levels);

}  // namespace dorvek
