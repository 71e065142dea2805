#pragma once

// What the editor compares of a straight wall before and after a write:
// its mark and comments, its axis ends in whole millimetres (sorted, so a
// wall and its reversed copy compare equal) with the base level's
// elevation, its base heights and its height in whole micrometres.

#include <array>
#include <cstdint>
#include <expected>
#include <optional>
#include <string>
#include <tuple>
#include <vector>

#include "src/model/model.hpp"

namespace dorvek {

struct SavedWall {
  std::string mark, comments;
  std::array<std::array<std::int64_t, 2>, 2> ends_mm{};  // sorted by (x, y, z)
  std::int64_t level_elevation_mm = 0;
  std::array<std::int64_t, 2> base_um{};  // z of the two sorted ends
  std::int64_t height_um = 0;
  friend bool operator==(const SavedWall&, const SavedWall&) = default;

  [[nodiscard]] static std::expected<SavedWall, std::string> from_wall(const Model& model,
                                                                       const Element& wall);
};

// One wall of the model as a native write compares it: its base level, its
// top level binding and WALL_TOP_OFFSET (micrometres, 0 without a binding),
// and the saved wall.
struct WallSnapshot {
  std::optional<ElementId> base_level, top_level;
  std::int64_t top_offset_um = 0;
  SavedWall wall;
  // The order the snapshots are listed in, so that two lists pair wall by wall.
  auto key() const {
    return std::tie(base_level, top_level, top_offset_um, wall.level_elevation_mm, wall.ends_mm,
                    wall.mark, wall.comments, wall.base_um, wall.height_um);
  }
};

// A parameter's text; empty when absent or not a text.
std::string param_text(const Element& element, std::int64_t param);

// Nearest integer, halves away from zero, saturating at the 64-bit range,
// NaN as 0.
std::int64_t round_saturating(double value);

// One wall of a write's verification: the saved element, its top binding
// (level and WALL_TOP_OFFSET in micrometres) and its record.
struct WallVerification {
  std::optional<ElementId> element;
  std::optional<std::pair<ElementId, std::int64_t>> top;
  SavedWall wall;
};

}  // namespace dorvek
